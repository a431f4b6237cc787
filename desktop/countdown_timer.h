// The restart rules of a timer on a platform's one-shot countdowns, written
// once for every platform: Timer's promises hold whatever the countdown is
// made of.
#pragma once

#include <cstdint>
#include <functional>

#include "desktop/timer.h"

namespace desktop {

// One countdown at a time. It starts anew from now when the interval changes
// or the timer is enabled; the next one starts when the tick handler has
// finished (not when the countdown ended), unless the handler has started
// one itself by disabling and enabling the timer. The handler may free the
// timer.
//
// A platform's timer supplies the countdown (StartCountdown, StopCountdown)
// and the guard around the handler (RunHandler), calls Start() at the end of
// its constructor and Stop() in its destructor (a base class cannot reach a
// derived class's overrides from its own constructor or destructor), and
// calls CountdownEnded() when a countdown runs out.
class CountdownTimer : public Timer {
public:
    explicit CountdownTimer(std::function<void()> onTimer);
    ~CountdownTimer() override;
    CountdownTimer(const CountdownTimer&) = delete;
    CountdownTimer& operator=(const CountdownTimer&) = delete;

    void SetInterval(std::int32_t ms) final;
    std::int32_t Interval() const final { return interval_; }
    void SetEnabled(bool enabled) final;
    bool Enabled() const final { return enabled_; }

protected:
    void Start() { Restart(); }
    void Stop() { Cancel(); }
    // A countdown ran out. A late one (of a countdown stopped or replaced
    // since) is ignored.
    void CountdownEnded();

    // Starts a single countdown of `ms` (> 0) milliseconds; true if started.
    virtual bool StartCountdown(std::int32_t ms) = 0;
    virtual void StopCountdown() = 0;
    // Runs the tick handler under the platform's exception handling.
    virtual void RunHandler(const std::function<void()>& handler) = 0;

private:
    void Restart();
    void Cancel();

    std::function<void()> onTimer_;
    std::int32_t interval_ = 100;
    bool enabled_ = true;
    bool scheduled_ = false;
    // Set by the destructor when the timer is freed by its own tick handler.
    bool* destroyedFlag_ = nullptr;
};

}  // namespace desktop
