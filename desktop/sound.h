// Asynchronous playback of wave sounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace desktop {

// Both calls return at once and the sound plays on by itself, replacing any
// sound still playing. A machine without sound plays nothing and says nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // A complete RIFF WAVE image; the bytes stay valid for the whole process.
    virtual void PlayMemory(std::span<const std::uint8_t> wave) = 0;
    // A wave file by name.
    virtual void PlayFile(const std::string& path) = 0;
};

}  // namespace desktop
