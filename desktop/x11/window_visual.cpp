/*
 * Chooses the visual, depth and colormap for a window and frees the colormap if it was created
 * here. ForScreen asks ScreenIsComposited, then builds the value through WithAlpha or Default.
 * WithAlpha can itself fall back to Default, so only HasAlpha tells which one came out. The
 * Display must still be open when an object that owns its colormap is destroyed.
 */
#include "desktop/x11/window_visual.h"

#include <cstdlib>
#include <string>

namespace desktop::x11 {

bool ScreenIsComposited(Display* display, int screen, bool waylandSession) {
    if (waylandSession) return true;
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) return true;
    // Screen 0 gives _NET_WM_CM_S0; a selection without an owner means no compositing manager is
    // running there.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

WindowVisual WindowVisual::Default(Display* display, int screen) {
    XVisualInfo info{};
    info.visual = DefaultVisual(display, screen);
    info.visualid = XVisualIDFromVisual(info.visual);
    info.screen = screen;
    info.depth = DefaultDepth(display, screen);
    info.c_class = info.visual->c_class;
    info.red_mask = info.visual->red_mask;
    info.green_mask = info.visual->green_mask;
    info.blue_mask = info.visual->blue_mask;
    info.colormap_size = info.visual->map_entries;
    info.bits_per_rgb = info.visual->bits_per_rgb;
    return WindowVisual(display, info, DefaultColormap(display, screen), false);
}

WindowVisual WindowVisual::WithAlpha(Display* display, int screen) {
    XVisualInfo info{};
    // The red, green and blue masks must leave 8 bits over for the alpha.
    if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info) ||
        (info.red_mask | info.green_mask | info.blue_mask) == 0xFFFFFFFFul)
        return Default(display, screen);
    // A window whose visual differs from its parent's needs a colormap of that same visual, or its
    // creation fails with BadMatch.
    const Colormap colormap = XCreateColormap(display, RootWindow(display, screen), info.visual, AllocNone);
    return WindowVisual(display, info, colormap, true);
}

WindowVisual WindowVisual::ForScreen(Display* display, int screen) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    const bool waylandSession = wayland != nullptr && *wayland != '\0';
    return ScreenIsComposited(display, screen, waylandSession) ? WithAlpha(display, screen)
                                                               : Default(display, screen);
}

WindowVisual::WindowVisual(WindowVisual&& other) noexcept
    : display_(other.display_),
      info_(other.info_),
      colormap_(other.colormap_),
      ownsColormap_(other.ownsColormap_) {
    // Ownership moves with the colormap, so it is freed once; the source's HasAlpha is false from
    // here on.
    other.ownsColormap_ = false;
}

WindowVisual::~WindowVisual() {
    if (ownsColormap_) XFreeColormap(display_, colormap_);
}

}  // namespace desktop::x11
