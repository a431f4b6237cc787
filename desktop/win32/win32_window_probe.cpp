#include "desktop/win32/win32_window_probe.h"

#include "desktop/win32/windows_api.h"

#include "desktop/win32/win32_text.h"

namespace desktop::win32 {

namespace {

// The engine reads at most 255 characters of a title (a 256-byte buffer).
constexpr std::size_t kMaxTitleBytes = 255;

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

}  // namespace

// Where no window lies the system names its desktop window, which covers
// the whole screen; callers rely on none there.
WindowHandle Win32WindowProbe::WindowFromPoint(TPoint point) {
    const HWND found = ::WindowFromPoint(POINT{point.X, point.Y});
    return found == ::GetDesktopWindow() ? kNoWindow : FromHwnd(found);
}

WindowHandle Win32WindowProbe::GetParent(WindowHandle window) { return FromHwnd(::GetParent(ToHwnd(window))); }

bool Win32WindowProbe::GetWindowRect(WindowHandle window, TRect& rect) {
    RECT r{};
    if (!::GetWindowRect(ToHwnd(window), &r)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

std::string Win32WindowProbe::GetWindowText(WindowHandle window) {
    // 256 UTF-16 units hold any title the engine can see; a longer one is cut
    // to 255 bytes of UTF-8 below.
    wchar_t title[kMaxTitleBytes + 1] = {};
    const int length = ::GetWindowTextW(ToHwnd(window), title, int(kMaxTitleBytes + 1));
    if (length <= 0) return {};
    return TruncateUtf8(Narrow(std::wstring(title, std::size_t(length))), kMaxTitleBytes);
}

std::uint32_t Win32WindowProbe::GetWindowStyle(WindowHandle window) {
    const auto style = std::uint32_t(::GetWindowLongW(ToHwnd(window), GWL_STYLE));
    return style & std::uint32_t(WS_CHILD | WS_POPUPWINDOW | WS_MAXIMIZE);
}

bool Win32WindowProbe::IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(ToHwnd(window)) != 0; }

std::int32_t Win32WindowProbe::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

std::int32_t Win32WindowProbe::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace desktop::win32
