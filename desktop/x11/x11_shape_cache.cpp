#include "desktop/x11/x11_shape_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <xcb/xcbext.h>

namespace desktop::x11 {

namespace {

// More shape changes than this within kRestlessPeriod make a window's shape
// restless: a mate makes two at each step, several steps a second, while a
// window resized by hand makes one per size.
constexpr unsigned kRestlessNotices = 30;
constexpr std::chrono::seconds kRestlessPeriod{10};

}  // namespace

X11ShapeCache::X11ShapeCache(xcb_connection_t* connection, bool has_shape, FindRecord find)
    : connection_(connection), has_shape_(has_shape), find_(std::move(find)) {}

void X11ShapeCache::OnShapeChanged(const xcb_shape_notify_event_t& e) {
    X11TopLevel* top = find_(e.affected_window);
    if (!top || own_.count(e.affected_window)) return;
    if (e.shape_kind == XCB_SHAPE_SK_BOUNDING) stale_[top->id] |= kBounding;
    if (e.shape_kind == XCB_SHAPE_SK_INPUT) stale_[top->id] |= kInput;
    if (restless_.count(top->id)) return;  // told before the server heard we stopped listening
    const auto now = std::chrono::steady_clock::now();
    if (top->shape_notices == 0 || now - top->shape_notices_since > kRestlessPeriod) {
        top->shape_notices = 0;
        top->shape_notices_since = now;
    }
    if (++top->shape_notices <= kRestlessNotices) return;
    restless_.insert(top->id);
    SelectEvents(top->id, false);
}

void X11ShapeCache::MarkRestlessStale() {
    for (xcb_window_t id : restless_) stale_[id] |= kBoth;
}

void X11ShapeCache::Follow(xcb_window_t window) {
    if (has_shape_ && !restless_.count(window) && !own_.count(window)) SelectEvents(window, true);
}

void X11ShapeCache::FetchNow(const std::vector<xcb_window_t>& windows) {
    for (xcb_window_t id : windows) stale_.erase(id);
    if (!has_shape_ || windows.empty()) return;
    ++round_trips_;
    std::vector<Asked> pending;
    for (xcb_window_t id : windows)
        for (const Asked& asked : Ask(id, kBoth)) pending.push_back(asked);
    for (const Asked& asked : pending) {
        xcb_generic_error_t* error = nullptr;
        xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(connection_, asked.cookie, &error);
        Apply(asked, reply);
        std::free(reply);
        std::free(error);
    }
}

void X11ShapeCache::TakeAsked(bool wait) {
    std::vector<Asked> waiting;
    for (const Asked& asked : asked_) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (wait) {
            reply = xcb_shape_get_rectangles_reply(connection_, asked.cookie, &error);
        } else if (!xcb_poll_for_reply(connection_, asked.cookie.sequence, &reply, &error)) {
            waiting.push_back(asked);
            continue;
        }
        Apply(asked, static_cast<const xcb_shape_get_rectangles_reply_t*>(reply));
        std::free(reply);
        std::free(error);
    }
    asked_ = std::move(waiting);
}

X11TopLevel* X11ShapeCache::Current(xcb_window_t window, bool wait) {
    X11TopLevel* top = find_(window);
    const auto own = own_.find(window);
    if (own != own_.end()) {
        if (top) {
            top->bounding_shaped = top->input_shaped = true;
            top->bounding = top->input = own->second;
        }
        return top;
    }
    const auto stale = stale_.find(window);
    if (stale == stale_.end() || !connection_ || xcb_connection_has_error(connection_)) return top;
    const unsigned kinds = stale->second;
    // The process's own window, whose shape it no longer gives, is read
    // at once: that happens once, not at every step.
    const bool released = released_.erase(window) > 0;
    if (wait || released) {
        stale_.erase(stale);
        if (!has_shape_) return top;
        ++round_trips_;
        for (const Asked& asked : Ask(window, kinds)) {
            xcb_generic_error_t* error = nullptr;
            xcb_shape_get_rectangles_reply_t* reply =
                xcb_shape_get_rectangles_reply(connection_, asked.cookie, &error);
            Apply(asked, reply);
            std::free(reply);
            std::free(error);
        }
        return find_(window);
    }
    // A step does not wait for a shape: the one read before serves until
    // the answer comes. A window that changed again while asked for stays
    // stale and is asked for again once that answer is in.
    if (has_shape_ && !AskedFor(window)) {
        stale_.erase(stale);
        for (const Asked& asked : Ask(window, kinds)) asked_.push_back(asked);
        unflushed_ = true;
    }
    return top;
}

// The process's own shapes are not listened to either: the server would
// only tell the process what it has just done, twice at every step of a
// walk (hidden, then the new outline).
void X11ShapeCache::SetOwn(xcb_window_t window, std::optional<std::vector<ShapeRect>> rects) {
    if (rects) {
        if (has_shape_ && !own_.count(window)) SelectEvents(window, false);
        own_[window] = std::move(*rects);
        stale_.erase(window);
        released_.erase(window);
    } else if (own_.erase(window)) {
        if (has_shape_ && !restless_.count(window)) SelectEvents(window, true);
        stale_[window] = kBoth;
        released_.insert(window);
    }
}

void X11ShapeCache::Forget(xcb_window_t window) {
    stale_.erase(window);
    own_.erase(window);
    released_.erase(window);
    restless_.erase(window);
    // Answers still to come are read and dropped by xcb.
    auto gone = std::remove_if(asked_.begin(), asked_.end(), [&](const Asked& asked) {
        if (asked.id != window) return false;
        if (connection_) xcb_discard_reply(connection_, asked.cookie.sequence);
        return true;
    });
    asked_.erase(gone, asked_.end());
}

std::vector<X11ShapeCache::Asked> X11ShapeCache::Ask(xcb_window_t window, unsigned kinds) {
    std::vector<Asked> asked;
    if (kinds & kBounding)
        asked.push_back({window, XCB_SHAPE_SK_BOUNDING,
                         xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_BOUNDING)});
    if (kinds & kInput)
        asked.push_back(
            {window, XCB_SHAPE_SK_INPUT, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT)});
    return asked;
}

// reply: nullptr when the window could not be asked (it is gone).
void X11ShapeCache::Apply(const Asked& asked, const xcb_shape_get_rectangles_reply_t* reply) {
    X11TopLevel* top = find_(asked.id);
    if (!top) return;
    std::vector<ShapeRect> rects;
    if (reply) {
        const xcb_rectangle_t* r =
            xcb_shape_get_rectangles_rectangles(reply);
        int count = xcb_shape_get_rectangles_rectangles_length(reply);
        for (int i = 0; i < count; ++i) rects.push_back({r[i].x, r[i].y, r[i].width, r[i].height});
    }
    // An unshaped window answers with one rectangle over all of it; a
    // shape that covers the whole window changes nothing either.
    bool whole = rects.size() == 1 && rects[0].x <= 0 && rects[0].y <= 0 &&
                 rects[0].x + rects[0].width >= top->width && rects[0].y + rects[0].height >= top->height;
    bool shaped = reply && !whole;
    if (asked.kind == XCB_SHAPE_SK_BOUNDING) {
        top->bounding_shaped = shaped;
        top->bounding = shaped ? std::move(rects) : std::vector<ShapeRect>{};
    } else {
        top->input_shaped = shaped;
        top->input = shaped ? std::move(rects) : std::vector<ShapeRect>{};
    }
}

bool X11ShapeCache::AskedFor(xcb_window_t window) const {
    return std::any_of(asked_.begin(), asked_.end(), [window](const Asked& asked) { return asked.id == window; });
}

void X11ShapeCache::SelectEvents(xcb_window_t window, bool wanted) {
    xcb_shape_select_input(connection_, window, wanted ? 1 : 0);
    unflushed_ = true;
}

}  // namespace desktop::x11
