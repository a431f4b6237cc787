// What the X benchmarks share: the windows of another process on the screen
// (made through xfixture) and the engine's reads about the window under one
// probe point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "desktop/types.h"
#include "desktop/window_probe.h"
#include "tests/integration/xfixture_client.h"

namespace x11_bench {

// At least `windows` top-level windows of the fixture on the screen. The
// windows stay from one run to the next; each run only adds the ones it
// lacks. The first is the ground the mate stands or walks on, made with the
// xfixture geometry `ground` ("X Y WIDTH HEIGHT"); being the first, it is
// the lowest, so a probe has to look past all the others to find it. The
// others, 90 x 35 each, lie in rows of ten from y = 300 down.
inline XFixtureClient& Fixture(int windows, const std::string& ground) {
    static std::unique_ptr<XFixtureClient> fixture;
    static int created = 0;
    if (!fixture) fixture = std::make_unique<XFixtureClient>(XFIXTURE_PATH);
    for (; created < windows; ++created) {
        if (created == 0) {
            fixture->Create("ground " + ground);
            continue;
        }
        const int column = (created - 1) % 10, row = (created - 1) / 10;
        fixture->Create("w" + std::to_string(created) + " " + std::to_string(column * 100) + " " +
                        std::to_string(300 + row * 45) + " 90 35");
    }
    return *fixture;
}

// What the engine reads about the window under one probe point.
inline std::uintptr_t Probe(desktop::WindowProbe& probe, desktop::TPoint point) {
    desktop::WindowHandle window = probe.WindowFromPoint(point);
    desktop::WindowHandle top = window;
    while (window != desktop::kNoWindow) {
        top = window;
        window = probe.GetParent(top);
    }
    if (top == desktop::kNoWindow) return 0;
    desktop::TRect rect;
    probe.GetWindowRect(top, rect);
    return probe.GetWindowText(top).size() + probe.GetWindowStyle(top) +
           std::uintptr_t(probe.IsWindowVisible(top)) + std::uintptr_t(rect.Top);
}

}  // namespace x11_bench
