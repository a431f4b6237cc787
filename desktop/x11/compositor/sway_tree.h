// sway's GET_TREE reply as the toplevel windows the X11 probe merges in.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "desktop/x11/compositor/compositor_window_source.h"

namespace desktop::x11 {

// Every window of the tree, bottom to top: per workspace the tiled windows,
// then the floating ones in the workspace's floating_nodes order (bottom to
// top), a fullscreen window above them all. A window is shown when sway
// says it is visible (on a visible workspace, not a hidden tab, not under a
// fullscreen window); the scratchpad's windows are listed, not shown.
//
// A window's frame is its rect, which holds the borders, with the title
// bar above it: the visible top is rect.y minus deco_rect's height.
// Coordinates are sway's layout coordinates; sway's XWayland works in the
// same (logical) coordinates, so they are X root coordinates as they stand.
//
struct SwayTree {
    std::vector<CompositorWindow> windows;
    // sway reports no move or resize of a floating window: while one is
    // shown, the tree may change without an event.
    bool floating_window_shown = false;
    // Windows beyond kSwayMostWindows, left out of `windows`.
    std::size_t windows_cut = 0;
};

// What one reading may cost. The tree is read as a stream (no document is
// built), so its cost is linear in the text and what is kept is bounded:
// a real tree nests containers a few levels deep and holds tens of windows.
// JSON levels open at once (each container nesting takes two: the object
// and its "nodes" array); sway's deepest layouts stay far below this.
constexpr std::size_t kSwayDeepestNesting = 128;
// Windows kept; more than any desktop plausibly shows.
constexpr std::size_t kSwayMostWindows = 1000;
// Bytes of a title kept (cut on a character boundary).
constexpr std::size_t kSwayLongestTitle = 256;
// Coordinates and sizes beyond this (in either direction) are no pixels of
// any screen: the tree is refused. It keeps every sum of two in range of
// the frame's 32-bit coordinates.
constexpr std::int64_t kSwayFarthestPixel = std::int64_t(1) << 24;

// A reply that is no tree of sway's: no JSON, another shape, nested too
// deep, or numbers that are no pixels. what() says which.
class SwayTreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws SwayTreeError on anything but a tree as sway writes one.
SwayTree ReadSwayTree(const std::string& reply);
SwayTree ReadSwayTree(const nlohmann::json& tree);

}  // namespace desktop::x11
