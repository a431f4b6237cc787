// What SDL's disk audio driver wrote, checked as a listener hears it: the
// same sound, not the same bytes. SDL 2 writes the format the program
// opened the device with (here 8-bit unsigned mono at the wave's rate), so
// the wave's own bytes appear; sdl2-compat over SDL 3 converts to its
// device's format, 16-bit signed little-endian stereo at 44.1 kHz, and the
// wave appears resampled.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace heard_sound {

// SDL 3's disk device.
constexpr int kConvertedRate = 44100;
constexpr int kConvertedChannels = 2;

// The outcome: empty when the sound was heard rightly, else what was wrong.
struct Verdict {
    std::string fault;
    bool Heard() const { return fault.empty(); }
};

inline double FromU8(std::uint8_t b) { return (double(b) - 128.0) / 128.0; }

// The 16-bit stereo frames as one mono signal in -1..1.
inline std::vector<double> MonoOfS16Stereo(const std::vector<std::uint8_t>& raw) {
    std::vector<double> mono;
    const std::size_t frame = 2 * kConvertedChannels;
    for (std::size_t i = 0; i + frame <= raw.size(); i += frame) {
        double sum = 0;
        for (int c = 0; c < kConvertedChannels; ++c) {
            const auto low = raw[i + 2 * std::size_t(c)], high = raw[i + 2 * std::size_t(c) + 1];
            sum += double(std::int16_t(std::uint16_t(low | (high << 8)))) / 32768.0;
        }
        mono.push_back(sum / kConvertedChannels);
    }
    return mono;
}

// `signal` (at kConvertedRate) read at the instants of the wave's samples,
// the first at `start` (in converted samples); linear between the
// converted samples, which lie 5.5 times closer together than the wave's.
inline std::vector<double> AtWaveInstants(const std::vector<double>& signal, double start, std::size_t count,
                                          int wave_rate) {
    std::vector<double> out(count, 0.0);
    const double step = double(kConvertedRate) / wave_rate;
    for (std::size_t n = 0; n < count; ++n) {
        const double at = start + double(n) * step;
        const auto i = std::size_t(std::max(0.0, std::floor(at)));
        if (i + 1 >= signal.size()) break;
        const double f = at - double(i);
        out[n] = signal[i] * (1 - f) + signal[i + 1] * f;
    }
    return out;
}

// The root of the mean squared difference, relative to the wave's own
// root mean square.
inline double RelativeError(const std::vector<double>& wave, const std::vector<double>& heard) {
    double error = 0, power = 0;
    for (std::size_t n = 0; n < wave.size(); ++n) {
        error += (wave[n] - heard[n]) * (wave[n] - heard[n]);
        power += wave[n] * wave[n];
    }
    return power > 0 ? std::sqrt(error / power) : 1.0;
}

// Whether `raw` holds the 8-bit mono `wave` at `wave_rate` as SDL 3 hands
// it on after conversion: silence, the wave once (each of its samples
// within a few percent at its instant), silence.
inline Verdict HeardConverted(const std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& wave,
                              int wave_rate) {
    const std::vector<double> mono = MonoOfS16Stereo(raw);
    std::vector<double> expected;
    for (std::uint8_t b : wave) expected.push_back(FromU8(b));
    constexpr double kSilence = 1.0 / 256;
    // Where the wave first grows loud (a quarter of its peak), the
    // converted signal does too, give or take the resampler's filter: a
    // quiet start (single steps of one in 8 bits) is smoothed away.
    double peak = 0;
    for (double v : expected) peak = std::max(peak, std::fabs(v));
    if (peak == 0) return {"the wave itself is silent"};
    const auto loud = [&](double v) { return std::fabs(v) >= peak / 4; };
    const auto first = std::find_if(mono.begin(), mono.end(), loud);
    if (first == mono.end()) return {"nothing as loud as the wave in " + std::to_string(raw.size()) + " bytes"};
    const auto wave_first = std::find_if(expected.begin(), expected.end(), loud);
    const double step = double(kConvertedRate) / wave_rate;
    const double onset = double(first - mono.begin()) - double(wave_first - expected.begin()) * step;
    // The resampler's filter moves the onset by a few converted samples
    // (ringing ahead of a step, a delay of its own):
    // the best of the starts near it, a quarter of a sample apart.
    double best = 1e9, best_start = onset;
    for (double start = onset - 40; start <= onset + 40; start += 0.25) {
        if (start < 0) continue;
        const double error = RelativeError(expected, AtWaveInstants(mono, start, expected.size(), wave_rate));
        if (error < best) best = error, best_start = start;
    }
    if (best > 0.08)
        return {"the converted sound differs from the wave by " + std::to_string(int(best * 100)) +
                "% of its strength at best"};
    // Silence once the wave and the filter's tail (a few ms) are over.
    const double end = best_start + double(expected.size()) * kConvertedRate / wave_rate + 0.005 * kConvertedRate;
    for (std::size_t i = std::size_t(end); i < mono.size(); ++i)
        if (std::fabs(mono[i]) > 4 * kSilence) return {"sound after the wave ended, at converted sample " +
                                                       std::to_string(i)};
    return {};
}

}  // namespace heard_sound
