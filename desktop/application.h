// The application object: its message loop's single hook, the process's own
// message queue, timers and the default exception handling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/timer.h"
#include "desktop/types.h"

namespace desktop {

class Application {
public:
    // Called for every message the application loop retrieves, before it is
    // dispatched; setting Handled stops the dispatch.
    using MessageHook = std::function<void(TMsg& msg, bool& Handled)>;

    virtual ~Application() = default;

    // One slot for the whole process: setting replaces whatever was there;
    // an empty function clears it.
    virtual void SetOnMessage(MessageHook hook) = 0;
    virtual bool HasOnMessage() const = 0;

    // Queues a message without waiting. To kNoWindow it goes to this
    // process's own queue; to one of this process's windows likewise; to any
    // other window it travels through the platform.
    virtual void PostMessage(WindowHandle target, std::uint32_t message, std::intptr_t wParam,
                             std::intptr_t lParam) = 0;

    // A new timer, enabled, with interval 100 ms, calling onTimer.
    virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimer) = 0;

    // The default exception handling: shows the message; the program goes on.
    virtual void ShowException(const std::string& message) = 0;
};

}  // namespace desktop
