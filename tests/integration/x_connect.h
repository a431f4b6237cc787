// Connecting a test client to the X server. A busy Xvfb turns a new
// connection away now and then (the connection is reset); trying again,
// less often as time goes on, rides that out. Gives up after
// kStateDeadline, when the server is plainly not there.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/integration/state_deadline.h"

inline Display* OpenDisplayPatiently() {
    const auto deadline = std::chrono::steady_clock::now() + kStateDeadline;
    std::chrono::milliseconds pause{25};
    for (;;) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}
