// The probes straight on user32: WindowFromPoint, GetParent, GetWindowRect,
// GetWindowTextW, GetWindowLongW(GWL_STYLE), IsWindowVisible and the
// screen's size from GetSystemMetrics. The system's desktop window and the
// shell's (Progman, WorkerW) are no window. The system keeps the picture of
// the desktop, so nothing is cached here.
//
// On Windows 10 and 11 a window's rectangle holds invisible resize borders
// beside and below its visible frame; the DWM names the visible frame,
// which the probe gives wherever the DWM answers (GetWindowRect elsewhere,
// as under Wine). A point in those borders is on no window, and a cloaked
// window is not visible.
#pragma once

#include <memory>

#include "desktop/win32/dwm_queries.h"
#include "desktop/win32/frame_hit_test.h"
#include "desktop/window_probe.h"

namespace desktop::win32 {

class Win32WindowProbe : public WindowProbe {
public:
    explicit Win32WindowProbe(std::unique_ptr<DwmQueries> dwm = SystemDwmQueries());

    // Lists the windows with a frame again (frame_hit_test.h).
    void BeginProbes() override;
    WindowHandle WindowFromPoint(TPoint point) override;
    WindowHandle GetParent(WindowHandle window) override;
    bool GetWindowRect(WindowHandle window, TRect& rect) override;
    // The title as UTF-8, at most 255 bytes.
    std::string GetWindowText(WindowHandle window) override;
    std::uint32_t GetWindowStyle(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::int32_t ScreenWidth() override;
    std::int32_t ScreenHeight() override;

private:
    std::unique_ptr<DwmQueries> dwm_;
    FrameHitTest frames_;
};

}  // namespace desktop::win32
