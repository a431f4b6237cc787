// The monitors of the X screen, read with RandR's monitor list and read
// again whenever the server says the screen's layout changed (a monitor
// plugged in or out, a new resolution).
#pragma once

#include <cstdint>
#include <vector>

#include <xcb/xcb.h>

#include "desktop/x11/screen_mapping.h"

namespace desktop::x11 {

class X11Monitors {
public:
    // Asks for the layout-change events and reads the list (two round
    // trips). Without RandR 1.5 the list stays empty.
    X11Monitors(xcb_connection_t* connection, xcb_window_t root, std::int32_t rootWidth, std::int32_t rootHeight);

    // Takes note of an event; true when it was about the screen's layout.
    bool HandleEvent(const xcb_generic_event_t* event);
    // The root window changed size (its ConfigureNotify).
    void RootResized(std::int32_t width, std::int32_t height);
    // Reads the list again if the layout changed since it was last read.
    void Refresh();

    const std::vector<MonitorArea>& List() const { return list_; }
    std::int32_t RootWidth() const { return rootWidth_; }
    std::int32_t RootHeight() const { return rootHeight_; }

private:
    void Read();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::int32_t rootWidth_, rootHeight_;
    bool hasMonitors_ = false;
    std::uint8_t eventBase_ = 0;
    bool stale_ = false;
    std::vector<MonitorArea> list_;
};

}  // namespace desktop::x11
