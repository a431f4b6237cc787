// What the window tree knows of one top-level window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "desktop/x11/x11_client_properties.h"

namespace desktop::x11 {

// A shape rectangle, relative to the inside corner of the window's border.
struct ShapeRect {
    std::int32_t x, y, width, height;
};

// A rectangle relative to a window's inside corner.
struct ClientArea {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A child of the root. Under a reparenting window manager that is the
// frame; its title, type, state and transient-for are read from the client
// inside it (the window carrying WM_STATE).
struct X11TopLevel {
    xcb_window_t id = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, border = 0;
    bool mapped = false;
    bool override_redirect = false;
    bool input_only = false;
    // The window failed a fetch: it is going away; its DestroyNotify
    // or ReparentNotify will follow.
    bool gone = false;
    // Empty when the window is not shaped for that kind.
    std::vector<ShapeRect> bounding;
    std::vector<ShapeRect> input;
    bool bounding_shaped = false;
    bool input_shaped = false;
    xcb_window_t client = 0;
    // The client's WM_STATE; absent where no window manager manages it.
    std::optional<std::uint32_t> wm_state;
    // Where the client lies inside a frame, relative to the frame's inside
    // corner; absent for a top-level that is its own client (its inside is
    // the client then) or a client not read yet.
    std::optional<ClientArea> client_area;
    // Windows inside this one we listen to (client, candidates).
    std::vector<xcb_window_t> inner;
    ClientProperties properties;
    // Shape changes heard of lately (see X11ShapeCache: restless shapes).
    unsigned shape_notices = 0;
    std::chrono::steady_clock::time_point shape_notices_since{};
};

}  // namespace desktop::x11
