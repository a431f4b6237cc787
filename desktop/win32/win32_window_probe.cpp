#include "desktop/win32/win32_window_probe.h"

#include <cwchar>
#include <iterator>
#include <utility>

#include "desktop/win32/frame_hit_test.h"
#include "desktop/win32/win32_text.h"
// Last: its macros would rename the names of the headers above.
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

// The engine reads at most 255 characters of a title (a 256-byte buffer).
constexpr std::size_t kMaxTitleBytes = 255;

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// The shell's desktop: the window GetShellWindow names (Progman), and the
// WorkerW windows that hold the wallpaper or the icons while they are
// raised. With several monitors they span the whole virtual screen, so the
// full-screen rule does not catch them; they are the bare desktop, never a
// window.
bool IsShellDesktop(HWND topLevel) {
    if (topLevel == ::GetShellWindow()) return true;
    wchar_t className[16] = {};
    if (::GetClassNameW(topLevel, className, int(std::size(className))) <= 0) return false;
    return std::wcscmp(className, L"Progman") == 0 || std::wcscmp(className, L"WorkerW") == 0;
}

bool Holds(const TRect& rect, TPoint point) {
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

}  // namespace

Win32WindowProbe::Win32WindowProbe(std::unique_ptr<DwmQueries> dwm) : dwm_(std::move(dwm)) {}

// Where no window lies the system names its desktop window, which covers
// the whole screen, or the shell's; callers rely on none there. The system
// also names a window whose invisible resize border holds the point: that
// is no window either (what lies behind the border is not looked for).
// Under Wine the system does not find a window on the caption and borders
// the X window manager draws for it; a window stacked above the one found
// whose frame holds the point is the answer then (frame_hit_test.h), so
// that the point test agrees with the rectangle on the window's top row.
WindowHandle Win32WindowProbe::WindowFromPoint(TPoint point) {
    HWND found = ::WindowFromPoint(POINT{point.X, point.Y});
    if (found == ::GetDesktopWindow()) found = nullptr;
    HWND topLevel = found ? ::GetAncestor(found, GA_ROOT) : nullptr;
    if (found && !topLevel) topLevel = found;
    const WindowHandle framed = frames_.WindowAbove(
        FromHwnd(topLevel), point,
        [this](WindowHandle window, TRect& rect) { return GetWindowRect(window, rect); },
        [this](WindowHandle window) { return IsWindowVisible(window); });
    if (framed != kNoWindow) found = topLevel = ToHwnd(framed);
    if (!found || IsShellDesktop(topLevel)) return kNoWindow;
    TRect frame;
    if (dwm_->ExtendedFrameBounds(FromHwnd(topLevel), frame) && !Holds(frame, point)) return kNoWindow;
    return FromHwnd(found);
}

void Win32WindowProbe::BeginProbes() { frames_.Refresh(); }

WindowHandle Win32WindowProbe::GetParent(WindowHandle window) { return FromHwnd(::GetParent(ToHwnd(window))); }

// The visible frame where the DWM names one, else the window's rectangle.
bool Win32WindowProbe::GetWindowRect(WindowHandle window, TRect& rect) {
    RECT r{};
    if (!::GetWindowRect(ToHwnd(window), &r)) return false;
    TRect frame;
    if (dwm_->ExtendedFrameBounds(window, frame) && frame.Right > frame.Left && frame.Bottom > frame.Top)
        rect = frame;
    else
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

bool Win32WindowProbe::IsWindowVisible(WindowHandle window) {
    return ::IsWindowVisible(ToHwnd(window)) != 0 && !dwm_->IsCloaked(window);
}

std::int32_t Win32WindowProbe::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

std::int32_t Win32WindowProbe::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace desktop::win32
