// sway's GET_TREE reply as the toplevel windows the X11 probe merges in.
#pragma once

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
};

// Throws nlohmann::json's exceptions on a tree of another shape.
SwayTree ReadSwayTree(const nlohmann::json& tree);
// The same from the reply's text; throws on text that is no JSON.
SwayTree ReadSwayTree(const std::string& reply);

}  // namespace desktop::x11
