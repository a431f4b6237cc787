#include "desktop/win32/win32_sound_player.h"

#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

#include <mmsystem.h>

namespace desktop::win32 {

Win32SoundPlayer::~Win32SoundPlayer() {
    // Stops a sound still playing before its image goes away with the
    // program.
    PlaySoundW(nullptr, nullptr, 0);
}

void Win32SoundPlayer::PlayMemory(std::span<const std::uint8_t> wave) {
    if (wave.empty()) return;
    PlaySoundW(reinterpret_cast<LPCWSTR>(wave.data()), nullptr, SND_MEMORY | SND_ASYNC);
}

void Win32SoundPlayer::PlayFile(const std::string& path) {
    const std::wstring name = Widen(path);
    PlaySoundW(name.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace desktop::win32
