// Window probing on X11: the questions about the top-level windows of the
// desktop, answered from the event-mirrored window tree in X root
// coordinates. The engine asks through ScreenMappedProbe, which turns them
// into its own coordinates. On a Wayland session the compositor's windows
// are merged in (compositor/compositor_window_merge.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "desktop/region.h"
#include "desktop/window_probe.h"
#include "desktop/x11/compositor/compositor_window_merge.h"
#include "desktop/x11/compositor/compositor_window_source.h"
#include "desktop/x11/x11_screen.h"
#include "desktop/x11/x11_window_tree.h"

namespace desktop::x11 {

// The rectangle of a window is what the user sees of it (x11_visible_frame.h):
// the area it covers on screen, its border included, less the invisible
// margins its program or window manager announce. A point in such a margin
// is not on the window.
// Windows on every monitor are found. The screen's size is the root
// window's.
//
// Cost: BeginProbes() is one Update of the tree (and of the compositor's
// source, where there is one), as fresh as SetFreshness asks (by default
// one round trip); the probes themselves make no requests, but for the
// shapes of a window that reshaped, read when a probe point falls in it.
class X11WindowProbe : public WindowProbe {
public:
    // Opens its own connection to the display (nullptr or "" for $DISPLAY)
    // and keeps `screen` current with the monitors. Throws
    // std::runtime_error when it cannot connect.
    X11WindowProbe(const char* display_name, X11Screen& screen);
    // The same with a screen of its own, unscaled.
    explicit X11WindowProbe(const char* display_name);

    // Merges the compositor's windows into every answer from the next
    // BeginProbes on; nullptr answers from X11 alone.
    void UseCompositorWindows(std::unique_ptr<CompositorWindowSource> source);

    // How current BeginProbes makes the picture of the X windows;
    // Freshness::kServerNow until set.
    void SetFreshness(Freshness freshness) { freshness_ = freshness; }
    // Round trips the window tree made so far.
    std::uint64_t RoundTrips() const { return tree_.RoundTrips(); }
    // Events the window tree read so far.
    std::uint64_t EventsRead() const { return tree_.EventsRead(); }
    // Sends what the probes asked for without waiting (see
    // X11WindowTree::FlushRequests).
    void FlushRequests() { tree_.FlushRequests(); }

    // Called from BeginProbes for a watched window that another client
    // destroyed (see X11WindowTree::Watch).
    void WatchForDestruction(WindowHandle window, bool watch) {
        if (watch)
            tree_.Watch(xcb_window_t(window));
        else
            tree_.Unwatch(xcb_window_t(window));
    }
    void SetOnWatchedDestroyed(std::function<void(WindowHandle)> hook) { on_watched_destroyed_ = std::move(hook); }
    // Brings the picture up to date as BeginProbes does and reports watched
    // windows that were destroyed, for when no step probes.
    void CheckWatched();

    void BeginProbes() override;
    WindowHandle WindowFromPoint(TPoint point) override;
    WindowHandle GetParent(WindowHandle window) override;
    bool GetWindowRect(WindowHandle window, TRect& rect) override;
    std::string GetWindowText(WindowHandle window) override;
    std::uint32_t GetWindowStyle(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::int32_t ScreenWidth() override;
    std::int32_t ScreenHeight() override;

    // The shape a window of this process has now, as it sets it, in the
    // window's own pixels; nullptr: not shaped, or gone (see
    // X11WindowTree::SetOwnShape).
    void SetOwnShape(WindowHandle window, const Region* shape);

private:
    // The X top-level of an XWayland window listed without its X id; 0.
    std::uint32_t MatchingTopLevel(const CompositorWindow& window) const;
    // A top-level that is still there, or nullptr.
    const X11TopLevel* Live(WindowHandle window) const;
    // The compositor's view of a window it lists, while its source answers.
    const CompositorWindow* Listed(WindowHandle window) const;
    // The window when it is shown and holds the point, its shapes current.
    const X11TopLevel* HitAt(const X11TopLevel& top, TPoint point);
    // Every X top-level holding the point, top to bottom.
    std::vector<XWindowHit> XWindowsAt(TPoint point);
    void FollowMonitors();

    std::unique_ptr<X11Screen> own_screen_;
    X11Screen& screen_;
    X11WindowTree tree_;
    Freshness freshness_ = Freshness::kServerNow;
    std::function<void(WindowHandle)> on_watched_destroyed_;
    std::unique_ptr<CompositorWindowMerge> compositor_;
};

// Whether the window covers the root point, its shapes honoured.
bool Holds(const X11TopLevel& top, std::int32_t x, std::int32_t y);
// Whether the root point is inside the window's visible frame.
bool HoldsUnshaped(const X11TopLevel& top, std::int32_t x, std::int32_t y);

}  // namespace desktop::x11
