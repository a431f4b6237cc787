/*
 * Picks the monitor area that becomes the engine's screen and converts between its coordinates and
 * the root's. Going to the root multiplies by the scale, then adds the area's corner; coming back
 * subtracts the corner, then divides. The sums run in 64 bits and are clamped to 32 at the end, so
 * extreme coordinates stop at the limit.
 */
#include "desktop/x11/screen_mapping.h"

#include <algorithm>
#include <limits>

namespace desktop::x11 {

namespace {

std::int32_t Clamped(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Division that rounds down, and up, for either sign.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }
// Division truncates toward zero, so only a positive inexact quotient needs the extra one (b must
// be positive): 5 / 2 gives 3, -5 / 2 gives -2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a / b + ((a % b != 0) && (a > 0)); }

}  // namespace

TRect EngineScreenArea(const std::vector<MonitorArea>& monitors, std::int32_t rootWidth, std::int32_t rootHeight) {
    const MonitorArea* chosen = nullptr;
    for (const MonitorArea& monitor : monitors) {
        if (monitor.width <= 0 || monitor.height <= 0) continue;
        if (!chosen) chosen = &monitor;
        if (monitor.primary) {
            chosen = &monitor;
            break;
        }
    }
    if (!chosen) return TRect{0, 0, rootWidth, rootHeight};
    return TRect{chosen->x, chosen->y, Clamped(std::int64_t(chosen->x) + chosen->width),
                 Clamped(std::int64_t(chosen->y) + chosen->height)};
}

// The clamp also keeps the scale from being 0, as the conversions divide by it.
ScreenMapping::ScreenMapping(TRect engineScreen, int scale)
    : screen_(engineScreen), scale_(std::clamp(scale, kMinScale, kMaxScale)) {}

std::int32_t ScreenMapping::EngineWidth() const {
    return Clamped((std::int64_t(screen_.Right) - screen_.Left) / scale_);
}
std::int32_t ScreenMapping::EngineHeight() const {
    return Clamped((std::int64_t(screen_.Bottom) - screen_.Top) / scale_);
}

std::int32_t ScreenMapping::RootX(std::int32_t engineX) const {
    return Clamped(screen_.Left + std::int64_t(engineX) * scale_);
}
std::int32_t ScreenMapping::RootY(std::int32_t engineY) const {
    return Clamped(screen_.Top + std::int64_t(engineY) * scale_);
}
std::int32_t ScreenMapping::RootLength(std::int32_t engineLength) const {
    return Clamped(std::int64_t(engineLength) * scale_);
}

TPoint ScreenMapping::ToEngine(TPoint root) const {
    // Rounding down keeps points just left of the screen off it: at scale 2, offset -1 gives -1,
    // not 0.
    return {Clamped(FloorDiv(std::int64_t(root.X) - screen_.Left, scale_)),
            Clamped(FloorDiv(std::int64_t(root.Y) - screen_.Top, scale_))};
}

std::int32_t ScreenMapping::EngineLength(std::int32_t rootLength) const {
    return Clamped(FloorDiv(rootLength, scale_));
}

TRect ScreenMapping::ToEngine(TRect root) const {
    // Right and bottom are exclusive, so all edges round up: at scale 2, offsets 3 to 7 become 2
    // to 4, the pixels starting at 4 and 6.
    auto x = [this](std::int32_t v) { return Clamped(CeilDiv(std::int64_t(v) - screen_.Left, scale_)); };
    auto y = [this](std::int32_t v) { return Clamped(CeilDiv(std::int64_t(v) - screen_.Top, scale_)); };
    return TRect{x(root.Left), y(root.Top), x(root.Right), y(root.Bottom)};
}

}  // namespace desktop::x11
