/*
 * Repeats a one-shot countdown: when one ends, the handler runs and the next starts if the timer
 * is still enabled.
 */
#include "desktop/countdown_timer.h"

#include <utility>

namespace desktop {

CountdownTimer::CountdownTimer(std::function<void()> onTimer) : onTimer_(std::move(onTimer)) {}

CountdownTimer::~CountdownTimer() {
    if (destroyedFlag_) *destroyedFlag_ = true;
}

void CountdownTimer::SetInterval(std::int32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) Restart();
}

void CountdownTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled_)
        Restart();
    else
        Cancel();
}

void CountdownTimer::Restart() {
    Cancel();
    // An enabled timer stays idle here until SetInterval brings a positive interval.
    if (interval_ <= 0) return;
    scheduled_ = StartCountdown(interval_);
}

void CountdownTimer::Cancel() {
    if (!scheduled_) return;
    StopCountdown();
    scheduled_ = false;
}

void CountdownTimer::CountdownEnded() {
    if (!scheduled_) return;
    // Clears scheduled_ first, so a countdown the handler starts is recognised below and not
    // restarted.
    Cancel();
    bool destroyed = false;
    // The destructor sets this local, which outlives the timer, so no member is touched after
    // destruction.
    destroyedFlag_ = &destroyed;
    // A copy: the handler may free this timer, and its function with it.
    std::function<void()> handler = onTimer_;
    if (handler) RunHandler(handler);
    if (destroyed) return;
    destroyedFlag_ = nullptr;
    if (enabled_ && !scheduled_) Restart();
}

}  // namespace desktop
