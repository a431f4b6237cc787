/*
 * Converts between engine and screen pixels at a whole scale and derives that scale from the DPI.
 * Coordinate results are computed in 64 bits and held at the 32-bit limits instead of wrapping.
 */
#include "desktop/win32/win32_scale.h"

#include <algorithm>
#include <limits>

#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

std::int32_t Clamped(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Division in C++ truncates toward zero, so one is taken off when a remainder is left and the
// signs differ: -5 by 4 gives -2.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int WholeScaleForDpi(int dpi) { return std::clamp((dpi + kBaseDpi / 2) / kBaseDpi, kMinScale, kMaxScale); }

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen) return kBaseDpi;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

std::int32_t ToScreen(std::int32_t engine, int scale) { return Clamped(std::int64_t(engine) * scale); }
std::int32_t PointToEngine(std::int32_t screen, int scale) { return Clamped(FloorDiv(screen, scale)); }
std::int32_t EdgeToEngine(std::int32_t screen, int scale) {
    // Negating before and after turns the floor into a ceiling: 5 at scale 4 gives 2.
    return Clamped(-FloorDiv(-std::int64_t(screen), scale));
}

}  // namespace desktop::win32
