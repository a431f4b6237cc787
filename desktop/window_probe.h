// What the engine may learn about the other windows of the desktop.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/types.h"

namespace desktop {

class WindowProbe {
public:
    virtual ~WindowProbe() = default;

    // Called once before a group of probes that belong together (one step's
    // classification). A platform that keeps a picture of the desktop brings
    // it up to date here; every window that moved, opened, closed or changed
    // must be seen by the probes that follow.
    virtual void BeginProbes() {}

    // The topmost visible top-level window whose shape holds the screen
    // point, this process's own windows included; kNoWindow for none.
    virtual WindowHandle WindowFromPoint(TPoint point) = 0;
    // The owner of a transient or owned window, the parent of a child;
    // kNoWindow otherwise.
    virtual WindowHandle GetParent(WindowHandle window) = 0;
    // False when the window is gone.
    virtual bool GetWindowRect(WindowHandle window, TRect& rect) = 0;
    // The title, at most 255 bytes; empty when the window is gone.
    virtual std::string GetWindowText(WindowHandle window) = 0;
    // WS_CHILD, WS_POPUPWINDOW and WS_MAXIMIZE bits; 0 when the window is gone.
    virtual std::uint32_t GetWindowStyle(WindowHandle window) = 0;
    virtual bool IsWindowVisible(WindowHandle window) = 0;

    virtual std::int32_t ScreenWidth() = 0;
    virtual std::int32_t ScreenHeight() = 0;
};

}  // namespace desktop
