// Connecting a test client to the X server. A busy Xvfb turns a new
// connection away now and then (the connection is reset); a few quick tries
// ride that out.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

inline Display* OpenDisplayPatiently() {
    constexpr int kTries = 6;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(25 << attempt));
    }
    return nullptr;
}
