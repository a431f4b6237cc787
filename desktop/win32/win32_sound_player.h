// The moo through winmm's PlaySoundW: asynchronous, a new sound replacing
// the one still playing, as the system's own player does.
#pragma once

#include "desktop/sound.h"

namespace desktop::win32 {

class Win32SoundPlayer : public SoundPlayer {
public:
    ~Win32SoundPlayer() override;
    // The image must stay valid while it plays: the program's resources and
    // the engine's sounds do for the whole process.
    void PlayMemory(std::span<const std::uint8_t> wave) override;
    // A missing file plays nothing, not the system's default sound.
    void PlayFile(const std::string& path) override;
};

}  // namespace desktop::win32
