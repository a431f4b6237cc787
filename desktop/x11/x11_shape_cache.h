// The shapes of the top-level windows: which are stale, which are asked for
// and not yet answered, which the process sets itself, and which windows
// reshape too often to be listened to. The window tree tells it of events
// and fetches; it writes the shapes into the tree's records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "desktop/x11/x11_top_level.h"

namespace desktop::x11 {

// Cost: a shape is read again only when asked for (Current); reading it
// either waits (one round trip) or is asked for and taken at a later Take.
//
// Restless shapes: a window that changes its shape many times a second
// (another mate, at every step) is no longer listened to for it. Its events
// reached every mate's tree at every step of every other mate, and made the
// server write them; its shape is instead taken as changed at every Update,
// and read only when a probe comes inside its rectangle.
class X11ShapeCache {
public:
    enum Kinds : unsigned {
        kBounding = 1u << 0,
        kInput = 1u << 1,
        kBoth = kBounding | kInput,
    };
    using FindRecord = std::function<X11TopLevel*(xcb_window_t)>;

    // find: the tree's record of a window, nullptr for none. connection may
    // be nullptr (no requests are made then).
    X11ShapeCache(xcb_connection_t* connection, bool has_shape, FindRecord find);

    // A shape notice from the server.
    void OnShapeChanged(const xcb_shape_notify_event_t& e);
    // At every Update: restless windows' shapes are taken as changed.
    void MarkRestlessStale();
    // A window read afresh: listen to its shape (unless restless or the
    // process's own).
    void Follow(xcb_window_t window);
    // Reads both shapes of these windows now (one round trip for all).
    void FetchNow(const std::vector<xcb_window_t>& windows);
    // The answers to shapes asked for without waiting: those that have come
    // (or, waiting, all of them).
    void TakeAsked(bool wait);
    // The record with its shapes current: read at once when `wait`, else
    // asked for (the shape read before serves until the answer comes).
    X11TopLevel* Current(xcb_window_t window, bool wait);
    // See X11WindowTree::SetOwnShape.
    void SetOwn(xcb_window_t window, std::optional<std::vector<ShapeRect>> rects);

    // Drops everything known of the window's shapes.
    void Forget(xcb_window_t window);

    std::uint64_t RoundTrips() const { return round_trips_; }
    // Whether requests were made that are not sent yet; clears the flag.
    bool TakeUnflushed() { return std::exchange(unflushed_, false); }

private:
    struct Asked {
        xcb_window_t id;
        xcb_shape_kind_t kind;
        xcb_shape_get_rectangles_cookie_t cookie;
    };
    std::vector<Asked> Ask(xcb_window_t window, unsigned kinds);
    void Apply(const Asked& asked, const xcb_shape_get_rectangles_reply_t* reply);
    bool AskedFor(xcb_window_t window) const;
    void SelectEvents(xcb_window_t window, bool wanted);

    xcb_connection_t* connection_;
    bool has_shape_;
    FindRecord find_;
    // Windows whose shapes changed since they were read.
    std::unordered_map<xcb_window_t, unsigned> stale_;
    // Asked for and not yet taken; the window stays in stale_ if it changed
    // again meanwhile.
    std::vector<Asked> asked_;
    std::unordered_map<xcb_window_t, std::vector<ShapeRect>> own_;
    // Own windows whose shape was given back to the server to tell.
    std::unordered_set<xcb_window_t> released_;
    // Windows whose shape changes are no longer listened to.
    std::unordered_set<xcb_window_t> restless_;
    std::uint64_t round_trips_ = 0;
    bool unflushed_ = false;
};

}  // namespace desktop::x11
