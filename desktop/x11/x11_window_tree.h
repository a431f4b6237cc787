// A picture of the X display's top-level windows, kept current from events
// on a connection of its own: stacking order, geometry, shapes, and the
// standard properties of each window's client.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/shape.h>
#include <xcb/xcb_ewmh.h>

#include "desktop/types.h"
#include "desktop/x11/x11_monitors.h"

namespace desktop::x11 {

// A shape rectangle, relative to the inside corner of the window's border.
struct ShapeRect {
    std::int32_t x, y, width, height;
};

// What the tree knows of one top-level window: a child of the root. Under a
// reparenting window manager that is the frame; its title, type, state and
// transient-for are read from the client inside it (the window carrying
// WM_STATE).
struct X11TopLevel {
    xcb_window_t id = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, border = 0;
    bool mapped = false;
    bool override_redirect = false;
    bool input_only = false;
    // The window failed a fetch: it is going away; its DestroyNotify
    // or ReparentNotify will follow.
    bool gone = false;
    // Empty when the window is not shaped for that kind.
    std::vector<ShapeRect> bounding;
    std::vector<ShapeRect> input;
    bool bounding_shaped = false;
    bool input_shaped = false;
    xcb_window_t client = 0;
    // Windows inside this one we listen to (client, candidates).
    std::vector<xcb_window_t> inner;
    std::string title;
    bool popup_type = false;
    bool maximized = false;
    xcb_window_t transient_for = 0;  // a client window, as stored
    // Shape changes heard of lately (see X11WindowTree: restless shapes).
    unsigned shape_notices = 0;
    std::chrono::steady_clock::time_point shape_notices_since{};
};

// How current an Update makes the picture.
enum class Freshness {
    // Everything the server did before the Update: one round trip.
    kServerNow,
    // Everything the server has sent by then, read without waiting. Events
    // still on their way (a few microseconds' worth) are seen at the next
    // Update. A cow's tick uses this: a round trip at every step of every
    // cow woke the server and the cow twice where once does.
    kArrived,
};

// Cost: Update() makes one round trip (none with Freshness::kArrived) and
// applies the events that came in; only windows that changed are fetched
// again (pipelined, one round trip). The first Update reads every window;
// the constructor does not. A shape that changed is read
// again only when asked for (WithCurrentShapes): other mates reshape their
// windows at every step, and most probes never come near them. After an
// Update with Freshness::kArrived that reading does not wait either: the
// shape is asked for, the one read before serves meanwhile, and the answer
// is taken at a later Update.
//
// Restless shapes: a window that changes its shape many times a second
// (another mate, at every step) is no longer listened to for it. Its events
// reached every mate's tree at every step of every other mate, and made the
// server write them; its shape is instead taken as changed at every Update,
// and read (as above) only when a probe comes inside its rectangle.
class X11WindowTree {
public:
    // Opens its own connection to the display (nullptr or "" for $DISPLAY),
    // trying again for a moment when a busy server turns it away. Throws
    // std::runtime_error when it cannot connect.
    explicit X11WindowTree(const char* display_name);
    ~X11WindowTree();
    X11WindowTree(const X11WindowTree&) = delete;
    X11WindowTree& operator=(const X11WindowTree&) = delete;

    // Brings the picture up to date with everything the server did before
    // this call, or with what it has sent (see Freshness). A lost
    // connection leaves an empty picture.
    void Update(Freshness freshness = Freshness::kServerNow);
    // Round trips made so far, fetches included.
    std::uint64_t RoundTrips() const { return round_trips_; }
    // Events read so far.
    std::uint64_t EventsRead() const { return events_read_; }
    // Sends what was asked for without waiting (shapes, see above). The
    // next Update sends it too; a program that calls this right before it
    // flushes its other connection wakes the server once for both.
    void FlushRequests();

    // nullptr when the window is no top-level we know of. Its shapes may be
    // older than the last Update.
    const X11TopLevel* Find(xcb_window_t window) const;
    // The same, its shapes read again first if they changed since they were
    // read (one round trip then; after an Update with Freshness::kArrived
    // none: they are asked for and come with a later Update).
    const X11TopLevel* WithCurrentShapes(xcb_window_t window);
    // A window of this process, whose shape the process sets itself: the
    // tree takes the bounding and input shape from here instead of reading
    // them back from the server at each change, and stops listening for
    // them. No rects: the window's shape is read from the server again, and
    // followed by its events.
    void SetOwnShape(xcb_window_t window, std::optional<std::vector<ShapeRect>> rects);
    // A window whose end the caller wants to hear of (its own, which takes
    // no StructureNotify events on its own connection): once it is
    // destroyed, TakeDestroyedWatched returns it, once.
    void Watch(xcb_window_t window) { watched_.insert(window); }
    void Unwatch(xcb_window_t window) { watched_.erase(window); }
    std::vector<xcb_window_t> TakeDestroyedWatched() { return std::exchange(destroyed_watched_, {}); }
    // The top-levels' records in stacking order, bottom to top, as the last
    // Update left them: a probe walks these instead of looking every window
    // up. Only Update adds or removes windows, so they hold until the next
    // one.
    const std::vector<const X11TopLevel*>& Stacked() const { return stacked_; }
    std::size_t Count() const { return windows_.size(); }
    // The top-level around a client (or the top-level itself); 0 for none.
    xcb_window_t OwnerTopLevel(xcb_window_t client) const;

    // The monitors, as of the last Update.
    const X11Monitors& Monitors() const { return *monitors_; }

private:
    // What has to be fetched again for a window.
    enum Dirty : unsigned {
        kDirtyAll = 1u << 0,  // attributes, geometry, shapes, client, properties
        kDirtyBounding = 1u << 1,
        kDirtyInput = 1u << 2,
        kDirtyClient = 1u << 3,  // search the client again, then its properties
        kDirtyProperties = 1u << 4,
    };

    void Connect(const char* display_name, int& screen_number);
    void InternAtoms();
    void Resync();
    // Handles the events already read; returns how many there were.
    std::size_t DrainEvents(bool discard_before_resync);
    void HandleEvent(const xcb_generic_event_t* event);
    void OnCreated(const xcb_create_notify_event_t& e);
    void OnConfigured(const xcb_configure_notify_event_t& e);
    void OnMapped(const xcb_map_notify_event_t& e);
    void OnReparented(const xcb_reparent_notify_event_t& e);
    void OnCirculated(const xcb_circulate_notify_event_t& e);
    void OnPropertyChanged(const xcb_property_notify_event_t& e);
    void OnShapeChanged(const xcb_shape_notify_event_t& e);
    void FetchDirty();
    void FetchBasics(const std::vector<xcb_window_t>& windows);
    struct ShapeAsked {
        xcb_window_t id;
        xcb_shape_kind_t kind;
        xcb_shape_get_rectangles_cookie_t cookie;
    };
    void FetchShapes(const std::vector<std::pair<xcb_window_t, unsigned>>& requests);
    std::vector<ShapeAsked> AskShapes(const std::vector<std::pair<xcb_window_t, unsigned>>& requests);
    void ApplyShape(const ShapeAsked& asked, const xcb_shape_get_rectangles_reply_t* reply);
    // The answers to shapes asked for without waiting: those that have come
    // (or, waiting, all of them).
    void TakeAskedShapes(bool wait);
    bool ShapeAskedFor(xcb_window_t window) const;
    void FindClients(const std::vector<xcb_window_t>& windows);
    void FetchProperties(const std::vector<xcb_window_t>& windows);
    void ResolveReparented();

    void AddOnTop(xcb_window_t id);
    void Remove(xcb_window_t id);
    void PlaceAbove(xcb_window_t id, xcb_window_t sibling);
    void MarkDirty(xcb_window_t id, unsigned what);
    void ForgetInner(X11TopLevel& top);
    void Listen(xcb_window_t window);
    // Whether the server tells of the window's shape changes.
    void SelectShapeEvents(xcb_window_t window, bool wanted);
    X11TopLevel* FindMutable(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t shape_event_base_ = 0;
    bool has_shape_ = false;
    std::unique_ptr<X11Monitors> monitors_;

    std::unordered_map<xcb_window_t, X11TopLevel> windows_;
    std::vector<xcb_window_t> stacking_;  // bottom to top
    std::vector<const X11TopLevel*> stacked_;
    // Every window we listen to inside or as a top-level -> its top-level.
    std::unordered_map<xcb_window_t, xcb_window_t> owner_of_;
    std::unordered_map<xcb_window_t, unsigned> dirty_;
    // Windows whose shapes changed since they were read: kDirtyBounding,
    // kDirtyInput.
    std::unordered_map<xcb_window_t, unsigned> stale_shapes_;
    // Shapes asked for and not yet taken (Freshness::kArrived); the window
    // stays in stale_shapes_ if it changed again meanwhile.
    std::vector<ShapeAsked> shapes_asked_;
    Freshness freshness_ = Freshness::kServerNow;
    std::unordered_map<xcb_window_t, std::vector<ShapeRect>> own_shapes_;
    // Own windows whose shape was given back to the server to tell.
    std::unordered_set<xcb_window_t> released_;
    std::unordered_set<xcb_window_t> watched_;
    std::vector<xcb_window_t> destroyed_watched_;
    // Windows reparented into something that is not a known top-level: the
    // top-level around them is looked up at the next fetch.
    std::unordered_map<xcb_window_t, xcb_window_t> reparented_into_;  // window -> parent
    bool resync_needed_ = true;
    std::uint64_t round_trips_ = 0;
    std::uint64_t events_read_ = 0;
    bool unflushed_ = false;  // requests not sent yet
    // Windows whose shape changes are no longer listened to: their shapes
    // are stale at every Update.
    std::unordered_set<xcb_window_t> restless_;
    std::uint16_t resync_sequence_ = 0;

    // The EWMH atoms and requests; WM_STATE is ICCCM's but in neither
    // helper library.
    xcb_ewmh_connection_t ewmh_{};
    bool ewmh_ready_ = false;
    xcb_atom_t wm_state_ = XCB_ATOM_NONE;
    // Standard window types, and which of them are pop-ups.
    std::vector<xcb_atom_t> types_;
    std::vector<bool> type_is_popup_;
};

}  // namespace desktop::x11
