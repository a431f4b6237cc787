// Picks the compositor's window source from the session's environment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "desktop/x11/compositor/compositor_window_source.h"

namespace desktop::x11 {

// The kind of session the program runs in, as its environment tells.
enum class CompositorSession {
    kX11,      // no WAYLAND_DISPLAY: the X server knows every window
    kSway,     // SWAYSOCK or I3SOCK: sway, or another desktop speaking i3's IPC
    kKde,      // XDG_CURRENT_DESKTOP names KDE
    kGnome,    // XDG_CURRENT_DESKTOP names GNOME
    kUnknown,  // a Wayland desktop we cannot ask for its windows (weston, ...)
};

// A variable of the environment, nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

CompositorSession DetectCompositorSession(const EnvironmentLookup& getenv);

// The size of the X screen's root, which a source maps the compositor's
// layout to where the two differ (X clients that scale themselves); 0 x 0
// when unknown: the compositor's own size is taken.
struct XRootSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The source for this session, or nullptr where there is none to ask (plain
// X11, or a Wayland desktop that shows no windows; for the latter it says
// so once on `messages`).
std::unique_ptr<CompositorWindowSource> OpenCompositorWindowSource(const EnvironmentLookup& getenv,
                                                                   std::ostream& messages, XRootSize root = {});
// The same from the process's environment, messages to standard error; it
// returns once the source knows the windows, or after a short wait for
// that (the program's start).
std::unique_ptr<CompositorWindowSource> OpenCompositorWindowSource(XRootSize root = {});

// What the program says on a Wayland desktop whose native windows it
// cannot see.
extern const char* const kNoNativeWindowsMessage;

}  // namespace desktop::x11
