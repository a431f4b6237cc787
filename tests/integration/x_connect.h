// Connecting a test client to the X server. A busy Xvfb turns a new
// connection away now and then (the connection is reset); a few quick tries
// ride that out.
#pragma once

#include <X11/Xlib.h>

#include <chrono>

#include "desktop/retry_with_backoff.h"

inline Display* OpenDisplayPatiently() {
    Display* display = nullptr;
    desktop::RetryWithBackoff(6, std::chrono::milliseconds(25), [&] {
        display = XOpenDisplay(nullptr);
        return display != nullptr;
    });
    return display;
}
