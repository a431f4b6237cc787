// The engine's screen on this X display, shared by the window probe (which
// follows the monitors) and the forms (which place their windows by it).
#pragma once

#include <vector>

#include "desktop/x11/screen_mapping.h"

namespace desktop::x11 {

class X11Screen {
public:
    explicit X11Screen(int scale = 1) : mapping_(TRect{}, scale) {}

    const ScreenMapping& Mapping() const { return mapping_; }
    int Scale() const { return mapping_.Scale(); }

    // The monitors as last read, and the root window's size.
    void SetMonitors(const std::vector<MonitorArea>& monitors, std::int32_t rootWidth, std::int32_t rootHeight) {
        mapping_ = ScreenMapping(EngineScreenArea(monitors, rootWidth, rootHeight), mapping_.Scale());
    }

private:
    ScreenMapping mapping_;
};

}  // namespace desktop::x11
