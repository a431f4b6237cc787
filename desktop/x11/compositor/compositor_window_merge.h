// The compositor's windows merged with the X server's, for the X11 window
// probe on a Wayland session. Plain C++: the X side comes in as the list of
// X top-levels that hold a point, so the rules can be tested without a
// server.
//
// The rules:
// - Override-redirect X windows (other cows, menus, tooltips) lie above
//   every compositor window: compositors draw them on top of everything.
// - Below them the compositor's stacking order decides which window lies at
//   a point. An XWayland window the compositor lists is one window: it keeps
//   its X handle, its frame (title bar included, which X does not know) and
//   its visibility (workspace) come from the compositor.
// - X windows the compositor does not list lie below all of its windows, in
//   their X order.
// - A native window gets a handle of its own above 2^32. X resource ids are
//   32-bit values (the protocol keeps their top three bits clear), so such a
//   handle never names an X window; a handle is never reused while the
//   program runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/types.h"
#include "desktop/x11/compositor/compositor_window_source.h"

namespace desktop::x11 {

// An X top-level that holds the probed point, its shapes honoured.
struct XWindowHit {
    std::uint32_t id = 0;
    bool override_redirect = false;
};

class CompositorWindowMerge {
public:
    static_assert(sizeof(WindowHandle) >= 8, "native windows need handles beyond the 32-bit X ids");
    // The first handle given to a native window.
    static constexpr WindowHandle kFirstNativeHandle = WindowHandle(1) << 32;

    explicit CompositorWindowMerge(std::unique_ptr<CompositorWindowSource> source);

    // Asks the source for news and rebuilds the lookups. `top_level_of`
    // turns an XWayland window's X id into the X top-level around it (0 when
    // the X server does not know it); `matching_top_level` finds the X
    // top-level of an XWayland window listed without its X id (0 for none).
    void Update(const std::function<std::uint32_t(std::uint32_t)>& top_level_of,
                const std::function<std::uint32_t(const CompositorWindow&)>& matching_top_level = {});

    // Whether the source answers; when it does not, the probe answers from
    // X11 alone.
    bool Live() const { return source_->Live(); }
    const CompositorWindowSource& Source() const { return *source_; }

    // The window at a point. `x_hits` are the X top-levels holding it, top
    // to bottom in X's stacking order.
    WindowHandle WindowAt(TPoint point, const std::vector<XWindowHit>& x_hits) const;

    // The compositor's view of a native handle or of an X top-level it
    // lists; nullptr for neither.
    const CompositorWindow* Find(WindowHandle window) const;
    static bool IsNativeHandle(WindowHandle window) { return window >= kFirstNativeHandle; }

private:
    WindowHandle HandleOf(std::size_t index) const;

    std::unique_ptr<CompositorWindowSource> source_;
    // Every window of the source's last list, by handle, as an index into
    // Windows().
    std::unordered_map<WindowHandle, std::size_t> index_of_;
    // The X top-level of each listed window (0 for a native one), in the
    // list's order.
    std::vector<std::uint32_t> top_levels_;
    // Handles of the native windows, by the source's id; kept while the
    // window is listed.
    std::unordered_map<std::uint64_t, WindowHandle> native_handles_;
    WindowHandle next_native_handle_ = kFirstNativeHandle;
};

}  // namespace desktop::x11
