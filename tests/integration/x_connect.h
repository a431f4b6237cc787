// Connecting a test client to the X server. A busy Xvfb turns a new
// connection away now and then (the connection is reset); trying again,
// less often as time goes on, rides that out. Gives up after
// kStateDeadline, when the server is plainly not there.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>

#include "desktop/retry_with_backoff.h"

#include "tests/integration/state_deadline.h"

inline Display* OpenDisplayPatiently() {
    Display* display = nullptr;
    desktop::RetryWithBackoffUntil(std::chrono::steady_clock::now() + kStateDeadline,
                                   std::chrono::milliseconds(25), std::chrono::milliseconds(1000), [&] {
                                       display = XOpenDisplay(nullptr);
                                       return display != nullptr;
                                   });
    return display;
}
