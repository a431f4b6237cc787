// Wave playback through SDL2's audio subsystem, started on the first sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "desktop/sound.h"

namespace desktop::x11 {

class SdlSoundPlayer : public SoundPlayer {
public:
    SdlSoundPlayer() = default;
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void PlayMemory(std::span<const std::uint8_t> wave) override;
    void PlayFile(const std::string& path) override;

    // Largest wave file PlayFile reads.
    static constexpr std::uintmax_t kMaxFileBytes = 32u * 1024 * 1024;

    // Whether an audio device is open (it is closed once a sound has ended).
    bool DeviceOpen() const { return device_ != 0; }

private:
    bool StartAudio();
    void CloseDevice();
    static void OnIdleCheck(void* self);

    bool audioStarted_ = false;
    bool audioUnavailable_ = false;
    std::uint32_t device_ = 0;
    // Format of the open device: channels, rate, bits.
    std::uint16_t channels_ = 0;
    std::uint32_t rate_ = 0;
    std::uint16_t bits_ = 0;
    int idleChecks_ = 0;
};

}  // namespace desktop::x11
