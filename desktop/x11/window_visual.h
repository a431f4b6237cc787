// The visual the mate's window is made with.
//
// Where a compositor puts the windows on the screen (XWayland on a Wayland
// desktop, or a compositing manager on X11) the window gets a 32-bit visual
// with an alpha channel, and its pixels outside the frame's outline are
// fully transparent: some compositors (sway's, through XWayland) do not cut
// an X window to its shape and would show black there. The XShape shapes
// stay on the window all the same, for clicks and for other mates' probes.
//
// Elsewhere the window keeps the screen's own visual: without a compositor
// (Xvfb, a bare X server) a shaped window with a colormap of its own shows
// black in its holes.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktop::x11 {

// Whether windows on that screen reach it through a compositor: a Wayland
// session (waylandSession, from WAYLAND_DISPLAY), a server that is XWayland
// (its XWAYLAND extension), or a compositing manager that owns the
// _NET_WM_CM_S<screen> selection. Up to two round trips.
bool ScreenIsComposited(Display* display, int screen, bool waylandSession);

class WindowVisual {
public:
    // The screen's own visual and colormap.
    static WindowVisual Default(Display* display, int screen);
    // A 32-bit TrueColor visual with an alpha channel and a colormap made
    // for it; the screen's own when the server has no such visual.
    static WindowVisual WithAlpha(Display* display, int screen);
    // WithAlpha where the screen is composited, Default elsewhere.
    static WindowVisual ForScreen(Display* display, int screen);

    ~WindowVisual();
    WindowVisual(WindowVisual&& other) noexcept;
    WindowVisual& operator=(WindowVisual&&) = delete;
    WindowVisual(const WindowVisual&) = delete;
    WindowVisual& operator=(const WindowVisual&) = delete;

    // As FLTK's window maker takes them.
    XVisualInfo* Info() { return &info_; }
    Visual* VisualOf() const { return info_.visual; }
    int Depth() const { return info_.depth; }
    Colormap ColormapOf() const { return colormap_; }
    // Only the visual with an alpha channel comes with a colormap of its own.
    bool HasAlpha() const { return ownsColormap_; }

private:
    WindowVisual(Display* display, const XVisualInfo& info, Colormap colormap, bool ownsColormap)
        : display_(display), info_(info), colormap_(colormap), ownsColormap_(ownsColormap) {}

    Display* display_;
    XVisualInfo info_;
    Colormap colormap_;
    bool ownsColormap_;
};

}  // namespace desktop::x11
