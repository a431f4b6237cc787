// A timer that ticks on the GUI thread.
#pragma once

#include <cstdint>

namespace desktop {

// Ticks one Interval after it is enabled and after each tick while it stays
// enabled. Interval 0 gives no ticks. Changing Interval while enabled, or
// enabling a disabled timer, starts the countdown anew; writing the value it
// already has changes nothing. An exception thrown by the tick handler goes
// to the application's default exception handling.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetInterval(std::int32_t ms) = 0;
    virtual std::int32_t Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

}  // namespace desktop
