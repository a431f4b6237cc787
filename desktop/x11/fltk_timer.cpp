#include "desktop/x11/fltk_timer.h"

#include <FL/Fl.H>

#include <chrono>

#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

FltkTimer::FltkTimer(X11Platform& platform, std::function<void()> onTimer)
    : platform_(platform), onTimer_(std::move(onTimer)) {
    Restart();
}

FltkTimer::~FltkTimer() {
    Cancel();
    if (destroyedFlag_) *destroyedFlag_ = true;
}

void FltkTimer::SetInterval(std::int32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
}

void FltkTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        Restart();
    else
        Cancel();
}

void FltkTimer::Restart() {
    Cancel();
    if (interval_ <= 0) return;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
    Fl::add_timeout(interval_ / 1000.0, &FltkTimer::OnTimeout, this);
    scheduled_ = true;
}

void FltkTimer::Cancel() {
    if (!scheduled_) return;
    Fl::remove_timeout(&FltkTimer::OnTimeout, this);
    scheduled_ = false;
}

void FltkTimer::OnTimeout(void* self) { static_cast<FltkTimer*>(self)->Tick(); }

void FltkTimer::Tick() {
    // FLTK shortens a timeout added while another one runs by that one's
    // lateness; the countdown must not end early.
    const auto now = std::chrono::steady_clock::now();
    if (now < deadline_) {
        Fl::add_timeout(std::chrono::duration<double>(deadline_ - now).count(), &FltkTimer::OnTimeout, this);
        return;
    }
    scheduled_ = false;
    bool destroyed = false;
    destroyedFlag_ = &destroyed;
    // A copy: the handler may free this timer, and its function with it.
    std::function<void()> handler = onTimer_;
    if (handler) platform_.Guarded(handler);
    if (destroyed) return;
    destroyedFlag_ = nullptr;
    // The next countdown starts when the handler has finished, unless the
    // handler has already restarted it (by disabling and enabling).
    if (enabled_ && !scheduled_) Restart();
}

}  // namespace desktop::x11
