#include "desktop/win32/frame_hit_test.h"

#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

bool Holds(const TRect& rect, TPoint point) {
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// A window without a region is its whole rectangle; one with a region is
// only the region's pixels (relative to the window's rectangle).
bool InWindowRegion(HWND window, const TRect& outer, TPoint point) {
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (!region) return true;
    bool inside = true;
    if (::GetWindowRgn(window, region) != ERROR)
        inside = ::PtInRegion(region, point.X - outer.Left, point.Y - outer.Top) != 0;
    ::DeleteObject(region);
    return inside;
}

}  // namespace

// Under Wine every question about another process's window is a request
// to the server (about 40 us each on a loaded 2-core machine; EnumWindows
// and GetWindowInfo cost several). The stacking order is walked one window
// at a time, only as far as a search needs, and a window's rectangles are
// asked for only when it is shown.
bool FrameHitTest::Look(std::size_t depth) {
    while (looked_.size() <= depth) {
        const HWND above = looked_.empty() ? nullptr : ToHwnd(looked_.back().window);
        const HWND window = above ? ::GetWindow(above, GW_HWNDNEXT) : ::GetTopWindow(nullptr);
        if (!window) return false;
        Frame frame;
        frame.window = reinterpret_cast<WindowHandle>(window);
        const auto style = DWORD(::GetWindowLongW(window, GWL_STYLE));
        const bool shown = (style & WS_VISIBLE) != 0 && (style & WS_MINIMIZE) == 0;
        RECT outer{}, client{};
        POINT origin{0, 0};
        if (shown && (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) == 0 &&
            ::GetWindowRect(window, &outer) && ::GetClientRect(window, &client) &&
            ::ClientToScreen(window, &origin)) {
            frame.outer = {outer.left, outer.top, outer.right, outer.bottom};
            frame.client = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
            frame.framed = !(frame.outer == frame.client);
        }
        looked_.push_back(frame);
    }
    return true;
}

WindowHandle FrameHitTest::WindowAbove(WindowHandle found, TPoint point, const WindowRectOf& rectOf,
                                       const IsShown& isShown) {
    for (std::size_t depth = 0; Look(depth); ++depth) {
        const Frame& frame = looked_[depth];
        if (frame.window == found) break;
        if (!frame.framed || !Holds(frame.outer, point) || Holds(frame.client, point)) continue;
        TRect rect;
        if (!rectOf(frame.window, rect) || !Holds(rect, point) || !isShown(frame.window)) continue;
        if (InWindowRegion(ToHwnd(frame.window), frame.outer, point)) return frame.window;
    }
    return kNoWindow;
}

}  // namespace desktop::win32
