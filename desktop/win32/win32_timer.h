// A timer on SetTimer: its WM_TIMER reaches the platform's timer window in
// whatever loop is running, nested loops (the move loop, menus, the modal
// box, message boxes) included.
#pragma once

#include <cstdint>
#include <functional>

#include "desktop/timer.h"

namespace desktop::win32 {

class Win32Platform;

class Win32Timer : public Timer {
public:
    Win32Timer(Win32Platform& platform, std::function<void()> onTimer);
    ~Win32Timer() override;
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

    // Called by the platform for this timer's WM_TIMER.
    void Tick();

private:
    // Starts the countdown of one interval from now (nothing for interval 0).
    void Restart();
    void Cancel();

    Win32Platform& platform_;
    std::function<void()> onTimer_;
    std::uintptr_t id_;
    std::int32_t interval_ = 100;
    bool enabled_ = true;
    bool scheduled_ = false;
    // Set by the destructor when the timer is freed by its own tick handler.
    bool* destroyedFlag_ = nullptr;
};

}  // namespace desktop::win32
