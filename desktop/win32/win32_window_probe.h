// The probes straight on user32: WindowFromPoint, GetParent, GetWindowRect,
// GetWindowTextW, GetWindowLongW(GWL_STYLE), IsWindowVisible and the
// screen's size from GetSystemMetrics. The system keeps the picture of the
// desktop, so nothing is cached here.
#pragma once

#include "desktop/window_probe.h"

namespace desktop::win32 {

class Win32WindowProbe : public WindowProbe {
public:
    WindowHandle WindowFromPoint(TPoint point) override;
    WindowHandle GetParent(WindowHandle window) override;
    bool GetWindowRect(WindowHandle window, TRect& rect) override;
    // The title as UTF-8, at most 255 bytes.
    std::string GetWindowText(WindowHandle window) override;
    std::uint32_t GetWindowStyle(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::int32_t ScreenWidth() override;
    std::int32_t ScreenHeight() override;
};

}  // namespace desktop::win32
