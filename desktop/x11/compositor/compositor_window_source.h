// What a Wayland compositor tells of its toplevel windows, for the X11
// window probe: under XWayland the X server knows only X windows, so the
// native ones come from the compositor, each desktop by its own means (an
// IPC socket, a script or an extension that reports over D-Bus).
//
// Plain C++: no X11, no Wayland headers. One class per desktop implements
// CompositorWindowSource; OpenCompositorWindowSource picks one from the
// session's environment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/types.h"

namespace desktop::x11 {

// One toplevel window as the compositor shows it.
struct CompositorWindow {
    // The source's own id for the window; stable while the window lives,
    // never 0.
    std::uint64_t id = 0;
    // The visible frame, title bar and borders included, in the X screen's
    // root coordinates (the source maps the compositor's layout to them).
    TRect frame;
    std::string title;
    // On a visible workspace and neither minimised nor hidden.
    bool shown = false;
    // The X window of an XWayland client, 0 for a native Wayland window:
    // such a window is one window with the X one, not two.
    std::uint32_t x11_window = 0;
    // An XWayland client the compositor does not give the X window of (KWin
    // 6): it is the X top-level with the same frame and title.
    bool xwayland = false;
};

class CompositorWindowSource {
public:
    virtual ~CompositorWindowSource() = default;

    // Brings Windows() up to date with what the compositor said since the
    // last call. Called once per probe round; must not block for long. A
    // lost connection is reopened here when it can be.
    virtual void Update() = 0;
    // Every toplevel, bottom to top in the compositor's stacking order.
    virtual const std::vector<CompositorWindow>& Windows() const = 0;
    // False while the source has no answer (connection lost, not yet
    // reported): the probe then answers from X11 alone.
    virtual bool Live() const = 0;
    // True once the compositor has answered at all, with its windows or with
    // an error: the start waits for this, not longer.
    virtual bool HasAnswered() const { return Live(); }
    // A short name for messages and the trace ("sway", "kwin", "gnome").
    virtual const char* Name() const = 0;
};

}  // namespace desktop::x11
