#include "desktop/x11/sdl_sound_player.h"

#include <SDL.h>
#include <dlfcn.h>

#include <FL/Fl.H>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "desktop/wav.h"

namespace desktop::x11 {

namespace {
// How often a playing device is checked for having run dry.
constexpr double kIdleCheckSeconds = 0.5;

// SDL2 is loaded when the first sound is about to play, not with the
// program: with the sound servers and codecs it pulls in it is more than 30
// libraries and some megabytes of resident memory, and loading them took
// most of the start-up time, for a cow that may never moo.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct SdlAudio {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio;
    decltype(&SDL_QueueAudio) QueueAudio;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
};

template <typename F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function) std::fprintf(stderr, "quorvel: no sound: %s has no %s\n", kSdlLibrary, name);
    return function != nullptr;
}

// The library's functions, loaded on the first call; nullptr (with a
// message) when the library cannot be loaded. The library stays loaded for
// the life of the process.
const SdlAudio* Sdl() {
    static const SdlAudio* loaded = []() -> const SdlAudio* {
        void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "quorvel: no sound: %s\n", dlerror());
            return nullptr;
        }
        static SdlAudio sdl{};
        const bool complete = Resolve(library, "SDL_SetHint", sdl.SetHint) &&
                              Resolve(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                              Resolve(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                              Resolve(library, "SDL_GetError", sdl.GetError) &&
                              Resolve(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                              Resolve(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                              Resolve(library, "SDL_ClearQueuedAudio", sdl.ClearQueuedAudio) &&
                              Resolve(library, "SDL_QueueAudio", sdl.QueueAudio) &&
                              Resolve(library, "SDL_GetQueuedAudioSize", sdl.GetQueuedAudioSize) &&
                              Resolve(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice);
        return complete ? &sdl : nullptr;
    }();
    return loaded;
}

}  // namespace

SdlSoundPlayer::~SdlSoundPlayer() {
    Fl::remove_timeout(&SdlSoundPlayer::OnIdleCheck, this);
    CloseDevice();
    if (audioStarted_) Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSoundPlayer::StartAudio() {
    if (audioStarted_) return true;
    if (audioUnavailable_) return false;
    // SIGINT and SIGTERM belong to the application loop, not to SDL.
    const SdlAudio* sdl = Sdl();
    if (!sdl) {
        audioUnavailable_ = true;
        return false;
    }
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "quorvel: no sound: %s\n", sdl->GetError());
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

    const bool sameFormat = device_ != 0 && channels_ == sound.channels && rate_ == sound.samplesPerSecond &&
                            bits_ == sound.bitsPerSample;
    if (!sameFormat) {
        CloseDevice();
        SDL_AudioSpec wanted{};
        wanted.freq = int(sound.samplesPerSecond);
        wanted.format = sound.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        wanted.channels = std::uint8_t(sound.channels);
        wanted.samples = 1024;
        SDL_AudioSpec obtained{};
        device_ = Sdl()->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) return;
        channels_ = sound.channels;
        rate_ = sound.samplesPerSecond;
        bits_ = sound.bitsPerSample;
    }
    // A new sound replaces whatever is still queued.
    const std::size_t frameBytes = std::size_t(sound.channels) * (sound.bitsPerSample / 8u);
    const std::size_t bytes = sound.samples.size() - sound.samples.size() % frameBytes;
    Sdl()->ClearQueuedAudio(device_);
    Sdl()->QueueAudio(device_, sound.samples.data(), std::uint32_t(bytes));
    idleChecks_ = 0;
    Sdl()->PauseAudioDevice(device_, 0);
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
    Sdl()->CloseAudioDevice(device_);
    device_ = 0;
}

void SdlSoundPlayer::OnIdleCheck(void* self) {
    auto* player = static_cast<SdlSoundPlayer*>(self);
    if (player->device_ == 0) return;
    // An open device costs a thread and its buffers; close it when it has
    // had nothing left to play for a whole check (the last buffer handed to
    // the system has been heard by then).
    if (Sdl()->GetQueuedAudioSize(player->device_) == 0 && ++player->idleChecks_ >= 2) {
        player->CloseDevice();
        return;
    }
    Fl::repeat_timeout(kIdleCheckSeconds, &SdlSoundPlayer::OnIdleCheck, self);
}

}  // namespace desktop::x11
