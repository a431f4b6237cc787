#include "desktop/x11/fltk_timer.h"

#include <FL/Fl.H>

#include <utility>

#include "desktop/x11/x11_platform.h"

namespace desktop::x11 {

namespace {
constexpr std::chrono::microseconds kOnTime{1000};
}  // namespace

FltkTimer::FltkTimer(X11Platform& platform, std::function<void()> onTimer)
    : CountdownTimer(std::move(onTimer)), platform_(platform) {
    Start();
}

FltkTimer::~FltkTimer() { Stop(); }

bool FltkTimer::StartCountdown(std::int32_t ms) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Fl::add_timeout(ms / 1000.0, &FltkTimer::OnTimeout, this);
    return true;
}

void FltkTimer::StopCountdown() { Fl::remove_timeout(&FltkTimer::OnTimeout, this); }

void FltkTimer::RunHandler(const std::function<void()>& handler) { platform_.Guarded(handler); }

void FltkTimer::OnTimeout(void* self) {
    auto* timer = static_cast<FltkTimer*>(self);
    // FLTK shortens a timeout added while another one runs by that one's
    // lateness; the countdown must not end early. Less than a millisecond
    // early counts as on time: waiting out such a rest again woke the
    // program several times per tick (each rest shortened once more).
    const auto now = std::chrono::steady_clock::now();
    if (now + kOnTime < timer->deadline_) {
        Fl::add_timeout(std::chrono::duration<double>(timer->deadline_ - now).count(), &FltkTimer::OnTimeout,
                        self);
        return;
    }
    timer->CountdownEnded();
}

}  // namespace desktop::x11
