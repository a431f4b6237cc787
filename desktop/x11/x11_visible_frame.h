// What the user sees of a top-level window, from what the tree knows of it:
// its visible frame (without the invisible margins programs and window
// managers put around it), whether it is shown at all, and whether it is a
// pop-up.
#pragma once

#include "desktop/types.h"
#include "desktop/x11/x11_top_level.h"

namespace desktop::x11 {

// The window's rectangle in root coordinates, its border included.
TRect OuterRect(const X11TopLevel& top);

// The frame the user sees, in root coordinates, within the outer rectangle:
// the client's rectangle minus _GTK_FRAME_EXTENTS (a program that draws its
// own frame and shadow), or plus _NET_FRAME_EXTENTS (a window manager's
// frame with invisible resize borders around it); with neither, or where
// they make no sense for the window, the outer rectangle.
TRect VisibleFrame(const X11TopLevel& top);

// Mapped, and neither iconic in WM_STATE nor hidden in _NET_WM_STATE (a
// window manager that keeps minimised windows and those of other
// workspaces mapped).
bool Shown(const X11TopLevel& top);

// An override-redirect window that holds no managed client (menus,
// tooltips), or a window typed as a pop-up. A manager's own frames can be
// override-redirect too (i3): they hold a client with WM_STATE.
bool IsPopup(const X11TopLevel& top);

}  // namespace desktop::x11
