#include "desktop/win32/win32_timer.h"

#include "desktop/win32/win32_platform.h"
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

Win32Timer::Win32Timer(Win32Platform& platform, std::function<void()> onTimer)
    : platform_(platform), onTimer_(std::move(onTimer)), id_(platform.NewTimerId()) {
    platform_.RegisterTimer(id_, this);
    Restart();
}

Win32Timer::~Win32Timer() {
    Cancel();
    platform_.UnregisterTimer(id_);
    if (destroyedFlag_) *destroyedFlag_ = true;
}

void Win32Timer::SetInterval(std::int32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
}

void Win32Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        Restart();
    else
        Cancel();
}

void Win32Timer::Restart() {
    Cancel();
    if (interval_ <= 0) return;
    // SetTimer with an identifier already in use restarts that timer's
    // countdown; a WM_TIMER already queued may still come, so Tick looks at
    // scheduled_ and the platform drops ticks of freed timers.
    scheduled_ = SetTimer(platform_.TimerWindow(), id_, UINT(interval_), nullptr) != 0;
}

void Win32Timer::Cancel() {
    if (!scheduled_) return;
    KillTimer(platform_.TimerWindow(), id_);
    scheduled_ = false;
}

void Win32Timer::Tick() {
    // A system timer repeats; this one ticks once per countdown and starts
    // the next when its handler has finished.
    if (!scheduled_) return;
    Cancel();
    bool destroyed = false;
    destroyedFlag_ = &destroyed;
    // A copy: the handler may free this timer, and its function with it.
    std::function<void()> handler = onTimer_;
    if (handler) platform_.Guarded(handler);
    if (destroyed) return;
    destroyedFlag_ = nullptr;
    // Unless the handler has already restarted the countdown (by disabling
    // and enabling the timer).
    if (enabled_ && !scheduled_) Restart();
}

}  // namespace desktop::win32
