// The part of a window's frame that user32's WindowFromPoint does not find.
//
// Under Wine a window with a caption or a sizing border is drawn by the X
// window manager: Wine's X window holds only what Wine draws itself (the
// menu bar and the client area), and WindowFromPoint finds the window only
// there, although GetWindowRect includes the caption and the borders. On
// the caption the point test then names the window behind, or none, while
// the rectangle says the window is there. Windows itself finds a window on
// its whole frame, so there this search finds nothing new.
#pragma once

#include <functional>

#include "desktop/types.h"

namespace desktop::win32 {

// The rectangle a window is taken to have (the probe's GetWindowRect);
// false for a window that is gone.
using WindowRectOf = std::function<bool(WindowHandle, TRect&)>;

// Whether a top-level window is shown (the probe's IsWindowVisible).
using IsShown = std::function<bool(WindowHandle)>;

// The topmost shown top-level window stacked above `found` (the top-level
// WindowFromPoint answered, or none) whose frame, outside its client area,
// holds `point` within its rectangle and its window region; none when no
// such window lies above it. Layered windows are left to the system: their
// transparent pixels are not theirs.
WindowHandle FramedWindowAbove(WindowHandle found, TPoint point, const WindowRectOf& rectOf,
                               const IsShown& isShown);

}  // namespace desktop::win32
