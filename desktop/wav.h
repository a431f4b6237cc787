// Reader for RIFF WAVE images of uncompressed PCM sound.
#pragma once

#include <cstdint>
#include <span>

namespace desktop {

struct WaveSound {
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint16_t bitsPerSample = 0;        // 8 (unsigned) or 16 (signed)
    std::span<const std::uint8_t> samples;  // inside the image given
};

// Finds the format and the samples of a RIFF WAVE image; anything that is not
// a well-formed PCM wave throws EInvalidSound naming the problem.
WaveSound ParseWave(std::span<const std::uint8_t> image);

}  // namespace desktop
