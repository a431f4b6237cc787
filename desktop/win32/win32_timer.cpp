#include "desktop/win32/win32_timer.h"

#include <utility>

#include "desktop/win32/win32_platform.h"
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

Win32Timer::Win32Timer(Win32Platform& platform, std::function<void()> onTimer)
    : CountdownTimer(std::move(onTimer)), platform_(platform), id_(platform.NewTimerId()) {
    platform_.RegisterTimer(id_, this);
    Start();
}

Win32Timer::~Win32Timer() {
    Stop();
    platform_.UnregisterTimer(id_);
}

// A system timer repeats; this one is stopped when its countdown ends (the
// base class does that before the handler runs). SetTimer with an
// identifier already in use restarts that timer's countdown; a WM_TIMER
// already queued may still come, and the base class ignores it.
bool Win32Timer::StartCountdown(std::int32_t ms) {
    return SetTimer(platform_.TimerWindow(), id_, UINT(ms), nullptr) != 0;
}

void Win32Timer::StopCountdown() { KillTimer(platform_.TimerWindow(), id_); }

void Win32Timer::RunHandler(const std::function<void()>& handler) { platform_.Guarded(handler); }

}  // namespace desktop::win32
