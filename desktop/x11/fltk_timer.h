// A timer on FLTK's timeouts: it ticks inside whatever loop is waiting,
// nested loops included.
#pragma once

#include <chrono>
#include <functional>

#include "desktop/countdown_timer.h"

namespace desktop::x11 {

class X11Platform;

class FltkTimer : public CountdownTimer {
public:
    FltkTimer(X11Platform& platform, std::function<void()> onTimer);
    ~FltkTimer() override;

private:
    bool StartCountdown(std::int32_t ms) override;
    void StopCountdown() override;
    void RunHandler(const std::function<void()>& handler) override;
    static void OnTimeout(void* self);

    X11Platform& platform_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace desktop::x11
