#include "desktop/x11/x11_visible_frame.h"

#include <algorithm>

namespace desktop::x11 {

namespace {

// The client's rectangle in root coordinates: the inside of a top-level
// that is its own client, else where it lies in the frame.
TRect ClientRect(const X11TopLevel& top) {
    const std::int32_t inside_x = top.x + top.border, inside_y = top.y + top.border;
    if (top.client == top.id || !top.client_area) return {inside_x, inside_y, inside_x + top.width, inside_y + top.height};
    const ClientArea& area = *top.client_area;
    return {inside_x + area.x, inside_y + area.y, inside_x + area.x + area.width, inside_y + area.y + area.height};
}

TRect Grown(const TRect& rect, const FrameExtents& by) {
    return {rect.Left - by.left, rect.Top - by.top, rect.Right + by.right, rect.Bottom + by.bottom};
}

TRect Shrunk(const TRect& rect, const FrameExtents& by) {
    return {rect.Left + by.left, rect.Top + by.top, rect.Right - by.right, rect.Bottom - by.bottom};
}

}  // namespace

TRect OuterRect(const X11TopLevel& top) {
    return {top.x, top.y, top.x + top.width + 2 * top.border, top.y + top.height + 2 * top.border};
}

TRect VisibleFrame(const X11TopLevel& top) {
    const TRect outer = OuterRect(top);
    const ClientProperties& properties = top.properties;
    // Where the client lies in a frame is not known yet: the frame serves.
    if (top.client != top.id && !top.client_area) return outer;
    TRect seen;
    if (properties.gtk_frame_extents)
        seen = Shrunk(ClientRect(top), *properties.gtk_frame_extents);
    else if (properties.net_frame_extents)
        seen = Grown(ClientRect(top), *properties.net_frame_extents);
    else
        return outer;
    const TRect within{std::max(seen.Left, outer.Left), std::max(seen.Top, outer.Top),
                       std::min(seen.Right, outer.Right), std::min(seen.Bottom, outer.Bottom)};
    // Margins wider than the window tell nothing about it.
    if (within.Left >= within.Right || within.Top >= within.Bottom) return outer;
    return within;
}

bool Shown(const X11TopLevel& top) {
    if (!top.mapped) return false;
    if (top.wm_state == kIconicState) return false;
    return !top.properties.hidden;
}

bool IsPopup(const X11TopLevel& top) {
    if (top.properties.popup_type) return true;
    return top.override_redirect && !top.wm_state;
}

}  // namespace desktop::x11
