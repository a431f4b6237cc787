#include "desktop/x11/x11_window_probe.h"

#include <algorithm>

#include "desktop/x11/x11_visible_frame.h"

namespace desktop::x11 {

X11WindowProbe::X11WindowProbe(const char* display_name, X11Screen& screen)
    : screen_(screen), tree_(display_name) {
    FollowMonitors();
}

// own_screen_ is declared before screen_, so the object exists by the time the reference binds to
// it.
X11WindowProbe::X11WindowProbe(const char* display_name)
    : own_screen_(std::make_unique<X11Screen>()), screen_(*own_screen_), tree_(display_name) {
    FollowMonitors();
}

void X11WindowProbe::FollowMonitors() {
    const X11Monitors& monitors = tree_.Monitors();
    screen_.SetMonitors(monitors.List(), monitors.RootWidth(), monitors.RootHeight());
}

void X11WindowProbe::UseCompositorWindows(std::unique_ptr<CompositorWindowSource> source) {
    compositor_ = source ? std::make_unique<CompositorWindowMerge>(std::move(source)) : nullptr;
}

void X11WindowProbe::CheckWatched() {
    tree_.Update(freshness_);
    for (xcb_window_t window : tree_.TakeDestroyedWatched())
        if (on_watched_destroyed_) on_watched_destroyed_(WindowHandle(window));
}

void X11WindowProbe::BeginProbes() {
    CheckWatched();
    FollowMonitors();
    if (compositor_)
        compositor_->Update([this](std::uint32_t x11_window) { return tree_.OwnerTopLevel(x11_window); },
                            [this](const CompositorWindow& window) { return MatchingTopLevel(window); });
}

// The mapped X top-level whose outer rectangle is the window's frame and
// whose client has its title: how an XWayland window is found when the
// compositor does not tell its X id. Only an unambiguous match counts.
std::uint32_t X11WindowProbe::MatchingTopLevel(const CompositorWindow& window) const {
    std::uint32_t found = 0;
    for (const X11TopLevel* top : tree_.Stacked()) {
        if (!top->mapped || top->gone || top->override_redirect || top->input_only) continue;
        const TRect outer{top->x, top->y, top->x + top->width + 2 * top->border,
                          top->y + top->height + 2 * top->border};
        if (outer != window.frame || top->properties.title != window.title) continue;
        if (found != 0) return 0;
        found = top->id;
    }
    return found;
}

void X11WindowProbe::SetOwnShape(WindowHandle window, const Region* shape) {
    if (!shape) {
        tree_.SetOwnShape(xcb_window_t(window), std::nullopt);
        return;
    }
    std::vector<ShapeRect> rects;
    rects.reserve(shape->rects.size());
    for (const TRect& r : shape->rects)
        if (r.Right > r.Left && r.Bottom > r.Top) rects.push_back({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
    tree_.SetOwnShape(xcb_window_t(window), std::move(rects));
}

const X11TopLevel* X11WindowProbe::Live(WindowHandle window) const {
    // The tree's ids have 32 bits; without the range check the cast below would cut a larger
    // handle down to some unrelated window's id.
    if (window == kNoWindow || window > 0xffffffffu) return nullptr;
    const X11TopLevel* top = tree_.Find(xcb_window_t(window));
    return top && !top->gone ? top : nullptr;
}

const CompositorWindow* X11WindowProbe::Listed(WindowHandle window) const {
    return compositor_ && compositor_->Live() ? compositor_->Find(window) : nullptr;
}

bool HoldsUnshaped(const X11TopLevel& top, std::int32_t x, std::int32_t y) {
    const TRect seen = VisibleFrame(top);
    return x >= seen.Left && y >= seen.Top && x < seen.Right && y < seen.Bottom;
}

bool Holds(const X11TopLevel& top, std::int32_t x, std::int32_t y) {
    if (!HoldsUnshaped(top, x, y)) return false;
    // Shape rectangles are relative to the inside corner of the border.
    std::int32_t local_x = x - top.x - top.border;
    std::int32_t local_y = y - top.y - top.border;
    auto inside = [local_x, local_y](const std::vector<ShapeRect>& rects) {
        return std::any_of(rects.begin(), rects.end(), [&](const ShapeRect& r) {
            return local_x >= r.x && local_y >= r.y && local_x < r.x + r.width && local_y < r.y + r.height;
        });
    };
    // When both shapes are set the point must lie in both; a shape with no rectangles holds no
    // point at all.
    if (top.bounding_shaped && !inside(top.bounding)) return false;
    if (top.input_shaped && !inside(top.input)) return false;
    return true;
}

// The window, with its latest shapes, when it is shown and holds the point;
// the shapes are read again only for a window whose rectangle holds it.
const X11TopLevel* X11WindowProbe::HitAt(const X11TopLevel& candidate, TPoint point) {
    if (!Shown(candidate) || candidate.gone || candidate.input_only) return nullptr;
    if (!HoldsUnshaped(candidate, point.X, point.Y)) return nullptr;
    const X11TopLevel* top = tree_.WithCurrentShapes(candidate.id);
    return top && Holds(*top, point.X, point.Y) ? top : nullptr;
}

std::vector<XWindowHit> X11WindowProbe::XWindowsAt(TPoint point) {
    std::vector<XWindowHit> hits;
    const auto& stacked = tree_.Stacked();
    // The tree lists windows from bottom to top, so the reverse walk meets the topmost one first.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if (const X11TopLevel* top = HitAt(**it, point)) hits.push_back({top->id, top->override_redirect});
    return hits;
}

WindowHandle X11WindowProbe::WindowFromPoint(TPoint point) {
    if (compositor_ && compositor_->Live()) return compositor_->WindowAt(point, XWindowsAt(point));
    const auto& stacked = tree_.Stacked();
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if (const X11TopLevel* top = HitAt(**it, point)) return top->id;
    return kNoWindow;
}

// The owner a transient window names, as a top-level. Owners that lead back
// round to the window itself are no owners: a caller climbing the chain
// must come to an end.
WindowHandle X11WindowProbe::GetParent(WindowHandle window) {
    const X11TopLevel* top = Live(window);
    if (!top) return kNoWindow;
    xcb_window_t owner = tree_.OwnerTopLevel(top->properties.transient_for);
    if (owner == 0 || owner == top->id) return kNoWindow;
    xcb_window_t step = owner;
    for (std::size_t hops = 0; step != 0 && hops <= tree_.Count(); ++hops) {
        const X11TopLevel* next = tree_.Find(step);
        if (!next) break;
        step = tree_.OwnerTopLevel(next->properties.transient_for);
        if (step == next->id) break;
        if (step == top->id) return kNoWindow;
    }
    return owner;
}

bool X11WindowProbe::GetWindowRect(WindowHandle window, TRect& rect) {
    if (const CompositorWindow* listed = Listed(window)) {
        rect = listed->frame;
        return true;
    }
    const X11TopLevel* top = Live(window);
    if (!top) return false;
    rect = VisibleFrame(*top);
    return true;
}

std::string X11WindowProbe::GetWindowText(WindowHandle window) {
    if (CompositorWindowMerge::IsNativeHandle(window)) {
        const CompositorWindow* listed = Listed(window);
        return listed ? listed->title.substr(0, 255) : std::string();
    }
    const X11TopLevel* top = Live(window);
    return top ? top->properties.title : std::string();
}

std::uint32_t X11WindowProbe::GetWindowStyle(WindowHandle window) {
    const X11TopLevel* top = Live(window);
    if (!top) return 0;
    std::uint32_t style = 0;
    if (top->properties.maximized) style |= WS_MAXIMIZE;
    if (IsPopup(*top)) style |= WS_POPUPWINDOW;
    return style;
}

bool X11WindowProbe::IsWindowVisible(WindowHandle window) {
    const CompositorWindow* listed = Listed(window);
    if (CompositorWindowMerge::IsNativeHandle(window)) return listed && listed->shown;
    const X11TopLevel* top = Live(window);
    return top && Shown(*top) && (!listed || listed->shown);
}

std::int32_t X11WindowProbe::ScreenWidth() { return tree_.Monitors().RootWidth(); }
std::int32_t X11WindowProbe::ScreenHeight() { return tree_.Monitors().RootHeight(); }

}  // namespace desktop::x11
