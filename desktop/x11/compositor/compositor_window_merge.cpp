/*
 * Gives native Wayland windows and X top-levels one common set of handles, and answers point and
 * handle lookups from it. Update takes the source's list and rebuilds the tables that hold
 * positions in it; WindowAt and Find then go through those positions. They therefore need an
 * Update after every change of the source's list.
 */
#include "desktop/x11/compositor/compositor_window_merge.h"

namespace desktop::x11 {

CompositorWindowMerge::CompositorWindowMerge(std::unique_ptr<CompositorWindowSource> source)
    : source_(std::move(source)) {}

void CompositorWindowMerge::Update(const std::function<std::uint32_t(std::uint32_t)>& top_level_of,
                                   const std::function<std::uint32_t(const CompositorWindow&)>& matching_top_level) {
    source_->Update();
    const std::vector<CompositorWindow>& windows = source_->Windows();
    index_of_.clear();
    top_levels_.assign(windows.size(), 0);
    std::unordered_map<std::uint64_t, WindowHandle> still_listed;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const CompositorWindow& window = windows[i];
        if (window.x11_window != 0) {
            top_levels_[i] = top_level_of(window.x11_window);
        } else if (window.xwayland && matching_top_level) {
            top_levels_[i] = matching_top_level(window);
        }
        // Two listed windows never share one X top-level: the second is
        // taken for a native one.
        if (top_levels_[i] != 0 && index_of_.contains(top_levels_[i])) top_levels_[i] = 0;
        WindowHandle handle = top_levels_[i];
        if (handle == kNoWindow) {
            // A native window, or an X one the X server no longer knows.
            auto known = native_handles_.find(window.id);
            // The first native window gets 2^32, the next 2^32 + 1; an id already in the last list
            // keeps its handle.
            handle = known != native_handles_.end() ? known->second : next_native_handle_++;
            still_listed.emplace(window.id, handle);
        }
        index_of_.emplace(handle, i);
    }
    // Ids no longer listed drop out here, so one that comes back later gets a fresh handle.
    native_handles_ = std::move(still_listed);
}

WindowHandle CompositorWindowMerge::HandleOf(std::size_t index) const {
    if (top_levels_[index] != 0) return top_levels_[index];
    return native_handles_.at(source_->Windows()[index].id);
}

WindowHandle CompositorWindowMerge::WindowAt(TPoint point, const std::vector<XWindowHit>& x_hits) const {
    for (const XWindowHit& hit : x_hits) {
        if (hit.override_redirect) return hit.id;
    }
    const std::vector<CompositorWindow>& windows = source_->Windows();
    // The list runs bottom to top, so the walk starts at its end; the test before the decrement
    // also copes with an empty list.
    for (std::size_t i = windows.size(); i-- > 0;) {
        const CompositorWindow& window = windows[i];
        if (window.shown && window.frame.Contains(point.X, point.Y)) return HandleOf(i);
    }
    for (const XWindowHit& hit : x_hits) {
        // A listed window that failed the loop above is hidden or its frame misses the point, so
        // its X hit must not count.
        if (!index_of_.contains(hit.id)) return hit.id;
    }
    return kNoWindow;
}

const CompositorWindow* CompositorWindowMerge::Find(WindowHandle window) const {
    auto found = index_of_.find(window);
    if (found == index_of_.end()) return nullptr;
    // Points into the source's own list, so it should not be kept across an Update.
    return &source_->Windows()[found->second];
}

}  // namespace desktop::x11
