#include "desktop/win32/frame_hit_test.h"

#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

bool Holds(const TRect& rect, TPoint point) {
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

bool InClientArea(HWND window, TPoint point) {
    RECT client{};
    if (!::GetClientRect(window, &client)) return false;
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    return Holds({origin.x, origin.y, origin.x + client.right, origin.y + client.bottom}, point);
}

// A window without a region is its whole rectangle; one with a region is
// only the region's pixels (relative to the window's rectangle).
bool InWindowRegion(HWND window, TPoint point) {
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (!region) return true;
    bool inside = true;
    if (::GetWindowRgn(window, region) != ERROR) {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        inside = ::PtInRegion(region, point.X - rect.left, point.Y - rect.top) != 0;
    }
    ::DeleteObject(region);
    return inside;
}

bool HoldsOnFrame(HWND window, TPoint point, const WindowRectOf& rectOf, const IsShown& isShown) {
    const auto handle = reinterpret_cast<WindowHandle>(window);
    if (!isShown(handle) || ::IsIconic(window)) return false;
    if ((::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0) return false;
    TRect rect;
    if (!rectOf(handle, rect) || !Holds(rect, point)) return false;
    return !InClientArea(window, point) && InWindowRegion(window, point);
}

}  // namespace

WindowHandle FramedWindowAbove(WindowHandle found, TPoint point, const WindowRectOf& rectOf,
                               const IsShown& isShown) {
    const HWND stop = reinterpret_cast<HWND>(found);
    // GetTopWindow and GW_HWNDNEXT go down the stacking order from the top.
    for (HWND window = ::GetTopWindow(nullptr); window && window != stop;
         window = ::GetWindow(window, GW_HWNDNEXT))
        if (HoldsOnFrame(window, point, rectOf, isShown)) return reinterpret_cast<WindowHandle>(window);
    return kNoWindow;
}

}  // namespace desktop::win32
