// The sound tests' check of SDL 3's converted output (heard_sound.h): the
// wave, resampled to 16-bit stereo at 44.1 kHz as a converter does, is
// heard; a wave played too fast, cut short, followed by noise, or another
// wave is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/integration/heard_sound.h"

namespace {

using heard_sound::HeardConverted;

constexpr double kPi = 3.14159265358979323846;

// An 8-bit wave of mixed tones at 8 kHz, never silent for long.
std::vector<std::uint8_t> Wave(std::size_t count, double pitch = 1.0) {
    std::vector<std::uint8_t> wave(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n) / 8000;
        const double v = 0.5 * std::sin(2 * kPi * 440 * pitch * t) + 0.3 * std::sin(2 * kPi * 1250 * pitch * t);
        wave[n] = std::uint8_t(std::lround(128 + 127 * v));
    }
    return wave;
}

// `wave` at `rate` as SDL 3's disk device writes it: silence, the wave
// resampled (cubic, through the samples) to 44.1 kHz stereo, silence.
std::vector<std::uint8_t> Converted(const std::vector<std::uint8_t>& wave, int rate, std::size_t lead = 3000,
                                    std::size_t tail = 3000) {
    auto at = [&](long i) {
        i = std::clamp(i, 0L, long(wave.size()) - 1);
        return heard_sound::FromU8(wave[std::size_t(i)]);
    };
    std::vector<double> out(lead, 0.0);
    const double step = double(rate) / heard_sound::kConvertedRate;
    for (double x = 0; x < double(wave.size() - 1); x += step) {
        const long i = long(x);
        const double f = x - double(i), p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        out.push_back(p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0))));
    }
    out.resize(out.size() + tail, 0.0);
    std::vector<std::uint8_t> raw;
    for (double v : out) {
        const auto s = std::uint16_t(std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
        for (int c = 0; c < heard_sound::kConvertedChannels; ++c) {
            raw.push_back(std::uint8_t(s & 0xff));
            raw.push_back(std::uint8_t(s >> 8));
        }
    }
    return raw;
}

TEST(HeardSound, TheWaveConvertedIsHeard) {
    auto wave = Wave(4000);
    EXPECT_TRUE(HeardConverted(Converted(wave, 8000), wave, 8000).Heard())
        << HeardConverted(Converted(wave, 8000), wave, 8000).fault;
    // A wave that starts with silence of its own, as the moo does.
    wave.insert(wave.begin(), 700, 128);
    EXPECT_TRUE(HeardConverted(Converted(wave, 8000), wave, 8000).Heard())
        << HeardConverted(Converted(wave, 8000), wave, 8000).fault;
}

TEST(HeardSound, WhatDiffersFromTheWaveIsNotHeardAsIt) {
    const auto wave = Wave(4000);
    std::vector<std::uint8_t> shortened(wave.begin(), wave.begin() + 3000);
    auto noisy = Converted(wave, 8000);
    for (std::size_t i = noisy.size() - 800; i < noisy.size(); i += 4) noisy[i + 1] = 0x20;
    const struct {
        const char* what;
        std::vector<std::uint8_t> raw;
    } cases[] = {
        {"played a tenth too fast", Converted(wave, 8800)},
        {"cut short", Converted(shortened, 8000)},
        {"noise after it", noisy},
        {"another tune", Converted(Wave(4000, 1.5), 8000)},
        {"only silence", std::vector<std::uint8_t>(40000, 0)},
        {"the 8-bit wave itself, unconverted", wave},
    };
    for (const auto& c : cases) EXPECT_FALSE(HeardConverted(c.raw, wave, 8000).Heard()) << c.what;
}

}  // namespace
