/*
 * Keeps a cached list of monitor areas and the root window's size. Layout events and root resizes
 * only mark the list stale; the round trip to the server waits for Refresh, so a burst of events
 * costs one read. Below RandR 1.5 the list stays empty and HandleEvent claims nothing.
 */
#include "desktop/x11/x11_monitors.h"

#include <cstdlib>
#include <memory>

#include <xcb/randr.h>

namespace desktop::x11 {

namespace {

// xcb replies come from malloc, so they need free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

X11Monitors::X11Monitors(xcb_connection_t* connection, xcb_window_t root, std::int32_t rootWidth,
                         std::int32_t rootHeight)
    : connection_(connection), root_(root), rootWidth_(rootWidth), rootHeight_(rootHeight) {
    // xcb owns this cached record; it must not be freed.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (!randr || !randr->present) return;
    std::unique_ptr<xcb_randr_query_version_reply_t, FreeDeleter> version(
        xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    // The monitor list came with version 1.5.
    hasMonitors_ =
        version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    if (!hasMonitors_) return;
    eventBase_ = randr->first_event;
    // Selected before the first read, so a change in between still arrives as an event.
    xcb_randr_select_input(connection_, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    Read();
}

bool X11Monitors::HandleEvent(const xcb_generic_event_t* event) {
    if (!hasMonitors_) return false;
    // The top bit only marks events sent by another client.
    const std::uint8_t type = event->response_type & 0x7f;
    // Numbers count from the server's base: with base 89, 89 and 90 match.
    if (type != eventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY && type != eventBase_ + XCB_RANDR_NOTIFY) return false;
    stale_ = true;
    return true;
}

void X11Monitors::RootResized(std::int32_t width, std::int32_t height) {
    rootWidth_ = width;
    rootHeight_ = height;
    stale_ = true;
}

void X11Monitors::Refresh() {
    if (!stale_) return;
    stale_ = false;
    Read();
}

void X11Monitors::Read() {
    if (!hasMonitors_) return;
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_randr_get_monitors_reply_t, FreeDeleter> reply(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), &error));
    std::free(error);
    // Emptied before the reply is checked, so a failed request never leaves the old layout.
    list_.clear();
    if (!reply) return;
    // Entries vary in length with their outputs, so only the iterator can step through them.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        list_.push_back(
            MonitorArea{it.data->x, it.data->y, it.data->width, it.data->height, it.data->primary != 0});
    }
}

}  // namespace desktop::x11
