// A timer on FLTK's timeouts: it ticks inside whatever loop is waiting,
// nested loops included.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "desktop/timer.h"

namespace desktop::x11 {

class X11Platform;

class FltkTimer : public Timer {
public:
    FltkTimer(X11Platform& platform, std::function<void()> onTimer);
    ~FltkTimer() override;
    FltkTimer(const FltkTimer&) = delete;
    FltkTimer& operator=(const FltkTimer&) = delete;

    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

private:
    static void OnTimeout(void* self);
    void Tick();
    // Starts the countdown of one interval from now (nothing for interval 0).
    void Restart();
    void Cancel();

    X11Platform& platform_;
    std::function<void()> onTimer_;
    std::int32_t interval_ = 100;
    bool enabled_ = true;
    bool scheduled_ = false;
    std::chrono::steady_clock::time_point deadline_;
    // Set by the destructor when the timer is freed by its own tick handler.
    bool* destroyedFlag_ = nullptr;
};

}  // namespace desktop::x11
