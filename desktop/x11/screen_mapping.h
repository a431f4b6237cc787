// Between the X root window's coordinates and the engine's.
//
// The engine's screen is the primary monitor: its top-left corner is the
// engine's (0, 0) and its size is the engine's screen size, so windows on
// other monitors have coordinates outside that rectangle (negative ones
// included). An integer scale makes every engine pixel a square of
// scale x scale root pixels.
//
// Plain arithmetic without X headers, so that it can be tested on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/types.h"

namespace desktop::x11 {

// One monitor as the X server reports it, in root coordinates.
struct MonitorArea {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool primary = false;
    friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

constexpr int kMinScale = 1;
constexpr int kMaxScale = 4;

// The area that is the engine's screen: the primary monitor; the first one
// when none is primary; the whole root window when there is no monitor (no
// RandR, or a server that reports none). Monitors of no size do not count.
TRect EngineScreenArea(const std::vector<MonitorArea>& monitors, std::int32_t rootWidth, std::int32_t rootHeight);

class ScreenMapping {
public:
    ScreenMapping() = default;
    // scale is clamped to kMinScale..kMaxScale.
    ScreenMapping(TRect engineScreen, int scale);

    int Scale() const { return scale_; }
    // The engine's screen in root coordinates.
    TRect EngineScreen() const { return screen_; }
    // The engine's screen size: the primary monitor's size over the scale
    // (the last partial engine pixel does not count).
    std::int32_t EngineWidth() const;
    std::int32_t EngineHeight() const;

    // Engine -> root: the top-left root pixel of the engine pixel.
    std::int32_t RootX(std::int32_t engineX) const;
    std::int32_t RootY(std::int32_t engineY) const;
    std::int32_t RootLength(std::int32_t engineLength) const;
    TPoint ToRoot(TPoint engine) const { return {RootX(engine.X), RootY(engine.Y)}; }

    // Root -> engine for a point: the engine pixel that covers it.
    TPoint ToEngine(TPoint root) const;
    // Root -> engine for a length on the screen (a pointer's movement).
    std::int32_t EngineLength(std::int32_t rootLength) const;
    // Root -> engine for a rectangle: the engine pixels whose top-left root
    // pixel lies inside it, which are the engine points the probe finds the
    // window at.
    TRect ToEngine(TRect root) const;

private:
    TRect screen_{0, 0, 0, 0};
    int scale_ = 1;
};

}  // namespace desktop::x11
