// The generated moo: its exact header, its length, quiet ends, real sound in
// between, and a low voice whose pitch rises and then falls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop/wav.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty vector rather than an error; the size check in SetUp
// is what reports it.
Bytes ReadMoo() {
    std::ifstream file(QUORVEL_MOO_WAV, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// 12 bytes of RIFF header, 26 of fmt chunk, 12 of fact chunk and 8 of data chunk header make 58.
// The odd sample count then needs one pad byte: 58 + 21269 + 1 = 21328.
constexpr std::size_t kHeaderSize = 58;
constexpr std::size_t kSampleCount = 21269;
constexpr int kRate = 8000;

// Fundamental frequency of the samples around a time, by the strongest
// normalised autocorrelation over the periods of 80 to 250 Hz.
double PitchAt(const std::vector<double>& wave, double seconds) {
    const std::size_t window = 800;
    // Centres the window: 0.3 s gives 2400 - 400 = 2000. Times under 0.05 s would wrap the
    // unsigned subtraction, and start + window + 100 must not pass the end of the wave.
    const std::size_t start = std::size_t(seconds * kRate) - window / 2;
    double bestScore = -1;
    int bestLag = 0;
    for (int lag = kRate / 250; lag <= kRate / 80; ++lag) {
        double sum = 0, energyA = 0, energyB = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            sum += wave[i] * wave[i + lag];
            energyA += wave[i] * wave[i];
            energyB += wave[i + lag] * wave[i + lag];
        }
        // The small term keeps a silent window from dividing by zero; its score of 0 still beats
        // -1, so bestLag never stays 0.
        const double score = sum / std::sqrt(energyA * energyB + 1e-9);
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    return double(kRate) / bestLag;
}

class Moo : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = ReadMoo();
        // A fatal failure here also skips the test body, so no test indexes a short image.
        ASSERT_EQ(image_.size(), 21328u) << "reading " << QUORVEL_MOO_WAV;
        for (std::size_t i = 0; i < kSampleCount; ++i) wave_.push_back(double(image_[kHeaderSize + i]) - 128.0);
    }
    Bytes image_;
    std::vector<double> wave_;  // samples less the silence level
};

TEST_F(Moo, HasTheExactHeaderAndPadByte) {
    const Bytes expected = {
        'R', 'I', 'F', 'F', 0x48, 0x53, 0,   0,  // 21320
        'W', 'A', 'V', 'E', 'f',  'm',  't', ' ', 18,  0,   0,   0,   1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F,
        0,   0,   1,   0,   8,    0,    0,   0,   'f', 'a', 'c', 't', 4, 0, 0, 0, 0x15, 0x53, 0, 0,  // 21269
        'd', 'a', 't', 'a', 0x15, 0x53, 0,   0,
    };
    EXPECT_EQ(Bytes(image_.begin(), image_.begin() + kHeaderSize), expected);
    EXPECT_EQ(image_.back(), 0);

    const desktop::WaveSound sound = desktop::ParseWave(image_);
    EXPECT_EQ(sound.samples.size(), kSampleCount);
    // The same address, not just equal bytes: the parsed sound points into image_, which must
    // outlive it.
    EXPECT_EQ(sound.samples.data(), image_.data() + kHeaderSize);
}

TEST_F(Moo, StartsAndEndsInSilenceWithoutClipping) {
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_LE(std::fabs(wave_[i]), 2.0) << "sample " << i;
        EXPECT_LE(std::fabs(wave_[kSampleCount - 1 - i]), 2.0) << "sample " << kSampleCount - 1 - i;
    }
    for (std::size_t i = 0; i < kSampleCount; ++i) {
        // Rules out the bytes 0 and 255, the ends of the 8-bit range where clipped samples would
        // sit.
        ASSERT_GT(wave_[i], -128.0) << "sample " << i;
        ASSERT_LT(wave_[i], 127.0) << "sample " << i;
    }
}

TEST_F(Moo, IsLoudInTheMiddle) {
    double energy = 0;
    for (double v : wave_) energy += v * v;
    EXPECT_GT(std::sqrt(energy / kSampleCount), 10.0);
}

TEST_F(Moo, IsALowVoiceThatRisesThenFalls) {
    const double early = PitchAt(wave_, 0.3);
    const double peak = PitchAt(wave_, 0.6);
    const double late = PitchAt(wave_, 2.1);
    for (double pitch : {early, peak, late}) {
        EXPECT_GE(pitch, 95.0);
        EXPECT_LE(pitch, 160.0);
    }
    // Whole-sample lags make pitch coarse: lags 50 and 51 read 160 and 156.9 Hz. Both margins
    // exceed one such step.
    EXPECT_GT(peak, early + 5);
    EXPECT_GT(peak, late + 10);
}

}  // namespace
