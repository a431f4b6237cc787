#include "desktop/x11/sdl_sound_player.h"

#include <SDL.h>

#include <FL/Fl.H>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "desktop/wav.h"

namespace desktop::x11 {

namespace {
// How often a playing device is checked for having run dry.
constexpr double kIdleCheckSeconds = 0.5;
}  // namespace

SdlSoundPlayer::~SdlSoundPlayer() {
    Fl::remove_timeout(&SdlSoundPlayer::OnIdleCheck, this);
    CloseDevice();
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundPlayer::StartAudio() {
    if (audioStarted_) return true;
    if (audioUnavailable_) return false;
    // SIGINT and SIGTERM belong to the application loop, not to SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "quorvel: no sound: %s\n", SDL_GetError());
        audioUnavailable_ = true;
        return false;
    }
    audioStarted_ = true;
    return true;
}

void SdlSoundPlayer::PlayMemory(std::span<const std::uint8_t> wave) {
    WaveSound sound;
    try {
        sound = ParseWave(wave);
    } catch (const std::exception&) {
        return;  // a wave that cannot be played plays nothing
    }
    if (sound.channels == 0 || sound.samplesPerSecond == 0 ||
        (sound.bitsPerSample != 8 && sound.bitsPerSample != 16))
        return;
    if (!StartAudio()) return;

    const bool sameFormat = device_ != 0 && channels_ == sound.channels &&
                            rate_ == sound.samplesPerSecond && bits_ == sound.bitsPerSample;
    if (!sameFormat) {
        CloseDevice();
        SDL_AudioSpec wanted{};
        wanted.freq = int(sound.samplesPerSecond);
        wanted.format = sound.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        wanted.channels = std::uint8_t(sound.channels);
        wanted.samples = 1024;
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) return;
        channels_ = sound.channels;
        rate_ = sound.samplesPerSecond;
        bits_ = sound.bitsPerSample;
    }
    // A new sound replaces whatever is still queued.
    const std::size_t frameBytes = std::size_t(sound.channels) * (sound.bitsPerSample / 8u);
    const std::size_t bytes = sound.samples.size() - sound.samples.size() % frameBytes;
    SDL_ClearQueuedAudio(device_);
    SDL_QueueAudio(device_, sound.samples.data(), std::uint32_t(bytes));
    idleChecks_ = 0;
    SDL_PauseAudioDevice(device_, 0);
    if (!Fl::has_timeout(&SdlSoundPlayer::OnIdleCheck, this))
        Fl::add_timeout(kIdleCheckSeconds, &SdlSoundPlayer::OnIdleCheck, this);
}

void SdlSoundPlayer::PlayFile(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::vector<std::uint8_t> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return;
    // The device keeps its own copy of the samples.
    PlayMemory(bytes);
}

void SdlSoundPlayer::CloseDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlSoundPlayer::OnIdleCheck(void* self) {
    auto* player = static_cast<SdlSoundPlayer*>(self);
    if (player->device_ == 0) return;
    // An open device costs a thread and its buffers; close it when it has
    // had nothing left to play for a whole check (the last buffer handed to
    // the system has been heard by then).
    if (SDL_GetQueuedAudioSize(player->device_) == 0 && ++player->idleChecks_ >= 2) {
        player->CloseDevice();
        return;
    }
    Fl::repeat_timeout(kIdleCheckSeconds, &SdlSoundPlayer::OnIdleCheck, self);
}

}  // namespace desktop::x11
