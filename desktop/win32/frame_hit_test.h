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

#include <cstddef>
#include <functional>
#include <vector>

#include "desktop/types.h"

namespace desktop::win32 {

// The rectangle a window is taken to have (the probe's GetWindowRect);
// false for a window that is gone.
using WindowRectOf = std::function<bool(WindowHandle, TRect&)>;

// Whether a top-level window is shown (the probe's IsWindowVisible).
using IsShown = std::function<bool(WindowHandle)>;

class FrameHitTest {
public:
    // The windows are looked at again by the next search; until then what
    // was learnt of them is kept, for the other probes of the same step.
    void Refresh() { looked_.clear(); }

    // The topmost shown top-level window stacked above `found` (the
    // top-level WindowFromPoint answered, or none) whose frame, outside its
    // client area, holds `point` within its rectangle and its window region;
    // none when no such window lies above it. Layered windows are left to
    // the system: their transparent pixels are not theirs.
    WindowHandle WindowAbove(WindowHandle found, TPoint point, const WindowRectOf& rectOf, const IsShown& isShown);

private:
    // A top-level window, as far as this search asks.
    struct Frame {
        WindowHandle window = kNoWindow;
        bool framed = false;  // shown, not minimised nor layered, with a frame around its client area
        TRect outer;          // GetWindowRect: holds the visible frame too
        TRect client;         // in screen coordinates
    };
    // Looks at the windows of the stacking order down to `depth` (0 the
    // topmost); false when there are fewer.
    bool Look(std::size_t depth);

    std::vector<Frame> looked_;  // topmost first
};

}  // namespace desktop::win32
