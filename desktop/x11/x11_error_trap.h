// Collects the X errors of a few requests instead of letting the default
// handler report them: a window of another program may vanish at any moment.
#pragma once

#include <X11/Xlib.h>

namespace desktop::x11 {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server's answer to everything sent so far and tells
    // whether any request failed since the trap was set.
    bool Failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace desktop::x11
