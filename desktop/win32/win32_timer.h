// A timer on SetTimer: its WM_TIMER reaches the platform's timer window in
// whatever loop is running, nested loops (the move loop, menus, the modal
// box, message boxes) included.
#pragma once

#include <cstdint>
#include <functional>

#include "desktop/countdown_timer.h"

namespace desktop::win32 {

class Win32Platform;

class Win32Timer : public CountdownTimer {
public:
    Win32Timer(Win32Platform& platform, std::function<void()> onTimer);
    ~Win32Timer() override;

    // Called by the platform for this timer's WM_TIMER.
    void Tick() { CountdownEnded(); }

private:
    bool StartCountdown(std::int32_t ms) override;
    void StopCountdown() override;
    void RunHandler(const std::function<void()>& handler) override;

    Win32Platform& platform_;
    std::uintptr_t id_;
};

}  // namespace desktop::win32
