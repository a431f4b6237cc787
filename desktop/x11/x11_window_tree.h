// A picture of the X display's top-level windows, kept current from events
// on a connection of its own: stacking order, geometry, shapes, and the
// standard properties of each window's client. The tree applies the events
// and fetches what changed; the stacking order (stacking_order.h), the
// shapes (x11_shape_cache.h) and the decoding of the client's properties
// (x11_client_properties.h) are kept apart.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/shape.h>

#include "desktop/types.h"
#include "desktop/x11/stacking_order.h"
#include "desktop/x11/x11_client_properties.h"
#include "desktop/x11/x11_monitors.h"
#include "desktop/x11/x11_shape_cache.h"
#include "desktop/x11/x11_top_level.h"

namespace desktop::x11 {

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
// is taken at a later Update. Windows that reshape many times a second are
// no longer listened to for it (see X11ShapeCache).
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
    std::uint64_t RoundTrips() const { return round_trips_ + shapes_->RoundTrips(); }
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
        kDirtyAll = 1u << 0,     // attributes, geometry, shapes, client, properties
        kDirtyClient = 1u << 1,  // search the client again, then its properties
        kDirtyProperties = 1u << 2,
        kDirtyClientArea = 1u << 3,  // where the client lies in its frame
    };

    void Connect(const char* display_name, int& screen_number);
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
    void FetchDirty();
    void FetchBasics(const std::vector<xcb_window_t>& windows);
    void FindClients(const std::vector<xcb_window_t>& windows);
    // The properties of the clients of `windows`, and where the clients lie
    // in their frames, for those and for `areas`: one round trip.
    void FetchProperties(const std::vector<xcb_window_t>& windows, const std::vector<xcb_window_t>& areas);
    void OnClientConfigured(const xcb_configure_notify_event_t& e);
    void ResolveReparented();

    void AddOnTop(xcb_window_t id);
    // Forgets a window and all that was kept of it: the one way out, for a
    // window that went and for every window of a lost connection.
    void Remove(xcb_window_t id);
    void PlaceAbove(xcb_window_t id, xcb_window_t sibling);
    void MarkDirty(xcb_window_t id, unsigned what);
    void ForgetInner(X11TopLevel& top);
    // Records `window` as inside `top`, once.
    void AddInner(X11TopLevel& top, xcb_window_t window);
    // The same, listening to its property changes: a window inside a frame
    // is listened to before anything of it is read.
    void ListenInside(xcb_window_t top, xcb_window_t window);
    // Listens to the window's property changes, and to the `more` events.
    void Listen(xcb_window_t window, std::uint32_t more = 0);
    xcb_get_property_cookie_t AskWmState(xcb_window_t window);
    X11TopLevel* FindMutable(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t shape_event_base_ = 0;
    bool has_shape_ = false;
    std::unique_ptr<X11Monitors> monitors_;
    std::unique_ptr<X11ClientPropertyReader> properties_;
    std::unique_ptr<X11ShapeCache> shapes_;

    std::unordered_map<xcb_window_t, X11TopLevel> windows_;
    StackingOrder stacking_;
    std::vector<const X11TopLevel*> stacked_;
    // Every window we listen to inside or as a top-level -> its top-level.
    std::unordered_map<xcb_window_t, xcb_window_t> owner_of_;
    std::unordered_map<xcb_window_t, unsigned> dirty_;
    Freshness freshness_ = Freshness::kServerNow;
    std::unordered_set<xcb_window_t> watched_;
    std::vector<xcb_window_t> destroyed_watched_;
    // Windows reparented into something that is not a known top-level: the
    // top-level around them is looked up at the next fetch.
    std::unordered_map<xcb_window_t, xcb_window_t> reparented_into_;  // window -> parent
    bool resync_needed_ = true;
    std::uint64_t round_trips_ = 0;
    std::uint64_t events_read_ = 0;
    std::uint16_t resync_sequence_ = 0;
};

}  // namespace desktop::x11
