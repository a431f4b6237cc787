#include "desktop/x11/x11_window_tree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <xcb/shape.h>

#include "desktop/retry_with_backoff.h"

namespace desktop::x11 {

namespace {

// Replies and events are malloc'ed by xcb.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// Errors of checked requests land here and are dropped: a window that has
// just gone is simply absent.
template <typename Reply, typename Cookie,
          typename Fn = Reply* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**)>
XcbPtr<Reply> Take(xcb_connection_t* c, Cookie cookie, Fn reply_fn) {
    xcb_generic_error_t* error = nullptr;
    XcbPtr<Reply> reply(reply_fn(c, cookie, &error));
    std::free(error);
    return reply;
}

XcbPtr<xcb_get_property_reply_t> TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return Take<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
}

// The length counts 32-bit units. With 0 the reply carries no data but still names the property's
// type, which is all that HasProperty needs.
xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t longs) {
    return xcb_get_property(c, 0, window, property, type, 0, longs);
}

// Bounds the search for a client window inside a frame.
constexpr std::size_t kMaxCandidatesPerLevel = 64;

}  // namespace

X11WindowTree::X11WindowTree(const char* display_name) {
    int screen_number = 0;
    Connect(display_name, screen_number);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;

    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
    has_shape_ = shape && shape->present;
    if (has_shape_) shape_event_base_ = shape->first_event;

    // Listen before the first look at the tree, so that no change is lost.
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    properties_ = std::make_unique<X11ClientPropertyReader>(connection_);
    shapes_ = std::make_unique<X11ShapeCache>(connection_, has_shape_,
                                              [this](xcb_window_t window) { return FindMutable(window); });
    // The monitors are known from the start: the cow's window is placed by
    // them before anything is probed.
    monitors_ = std::make_unique<X11Monitors>(connection_, root_, screens.data->width_in_pixels,
                                              screens.data->height_in_pixels);
    // The first look at every window waits for the first Update: a desktop
    // of many windows takes a while to read, and the program shows its first
    // frame before it probes anything.
}

void X11WindowTree::Connect(const char* display_name, int& screen_number) {
    // An empty name counts as none; xcb_connect then takes the display from the DISPLAY variable,
    // which is also why the error text below looks there.
    const char* name = (display_name && *display_name) ? display_name : nullptr;
    int error = 0;
    // Only a refused or reset connection is worth another try; a bad
    // display name stays bad.
    RetryWithBackoff(6, std::chrono::milliseconds(20), [&] {
        // xcb_connect returns an object even when it fails, so the one from the previous try has
        // to be released before it is replaced.
        if (connection_) xcb_disconnect(connection_);
        connection_ = xcb_connect(name, &screen_number);
        error = xcb_connection_has_error(connection_);
        return error != XCB_CONN_ERROR;
    });
    if (error) {
        // The constructor is about to throw and the destructor will not run for a half-built
        // object, so the connection is released here.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        const char* shown = name ? name : std::getenv("DISPLAY");
        throw std::runtime_error(std::string("cannot connect to the X display \"") + (shown ? shown : "") +
                                 "\" (xcb error " + std::to_string(error) + ")");
    }
}

X11WindowTree::~X11WindowTree() {
    properties_.reset();
    if (connection_) xcb_disconnect(connection_);
}

// --- Keeping the picture current -------------------------------------------

void X11WindowTree::Update(Freshness freshness) {
    if (!connection_) return;
    if (xcb_connection_has_error(connection_)) {
        // The display is gone: no window is left to find.
        while (!windows_.empty()) Remove(windows_.begin()->first);
        reparented_into_.clear();
        stacked_.clear();
        return;
    }
    FlushRequests();
    freshness_ = freshness;
    if (freshness == Freshness::kServerNow || resync_needed_) {
        // One round trip: every event the server sent before answering it
        // has arrived by the time the answer is here.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        ++round_trips_;
    } else {
        // Reads what the socket holds, without waiting. One read takes at
        // most xcb's 4 KB (128 events); a read that full may have left more.
        constexpr std::size_t kEventsPerRead = 4096 / 32;
        while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            ++events_read_;
            HandleEvent(event.get());
            if (1 + DrainEvents(false) < kEventsPerRead) break;
        }
    }
    DrainEvents(false);
    shapes_->TakeAsked(freshness == Freshness::kServerNow);
    shapes_->MarkRestlessStale();
    if (resync_needed_) Resync();
    FetchDirty();
    monitors_->Refresh();
    stacked_.clear();
    for (xcb_window_t id : stacking_.BottomToTop())
        if (const X11TopLevel* top = Find(id)) stacked_.push_back(top);
}

// Reads the whole stacking order again; used at start and whenever the
// events did not add up.
void X11WindowTree::Resync() {
    ++round_trips_;
    xcb_query_tree_cookie_t cookie = xcb_query_tree(connection_, root_);
    auto tree = Take<xcb_query_tree_reply_t>(connection_, cookie, xcb_query_tree_reply);
    if (!tree) return;
    resync_needed_ = false;
    resync_sequence_ = std::uint16_t(cookie.sequence);

    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_window_t> stale;
    for (const auto& [id, top] : windows_) {
        if (std::find(order.begin(), order.end(), id) == order.end()) stale.push_back(id);
    }
    for (xcb_window_t id : stale) Remove(id);
    for (xcb_window_t id : order) {
        if (!windows_.count(id)) {
            X11TopLevel& top = windows_[id];
            top.id = id;
            top.client = id;
            owner_of_[id] = id;
        }
        MarkDirty(id, kDirtyAll);
    }
    stacking_.Reset(std::move(order));
    // Events sent before the tree was read are already in it.
    DrainEvents(true);
}

std::size_t X11WindowTree::DrainEvents(bool discard_before_resync) {
    std::size_t count = 0;
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)}) {
        ++count;
        ++events_read_;
        // The difference is read as a signed 16-bit number, so the order survives wrap-around.
        // With resync_sequence_ 2 and an event numbered 65534, the difference 65532 becomes -4:
        // the event is older than the tree and is dropped.
        if (discard_before_resync && std::int16_t(std::uint16_t(event->sequence - resync_sequence_)) < 0) {
            continue;
        }
        HandleEvent(event.get());
    }
    return count;
}

void X11WindowTree::HandleEvent(const xcb_generic_event_t* event) {
    // Synthetic events (sent by clients, e.g. ICCCM withdraw notices) say
    // nothing about the real state of the windows. Type 0 is the error of an
    // unchecked request about a window that went away.
    if (event->response_type & 0x80) return;
    std::uint8_t type = event->response_type & 0x7f;
    switch (type) {
        case XCB_CREATE_NOTIFY: OnCreated(*reinterpret_cast<const xcb_create_notify_event_t*>(event)); return;
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (e->event != root_) return;
            Remove(e->window);
            if (watched_.erase(e->window)) destroyed_watched_.push_back(e->window);
            return;
        }
        case XCB_CONFIGURE_NOTIFY:
            OnConfigured(*reinterpret_cast<const xcb_configure_notify_event_t*>(event));
            return;
        case XCB_GRAVITY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
            X11TopLevel* top = e->event == root_ ? FindMutable(e->window) : nullptr;
            if (top) {
                top->x = e->x;
                top->y = e->y;
            }
            return;
        }
        case XCB_MAP_NOTIFY: OnMapped(*reinterpret_cast<const xcb_map_notify_event_t*>(event)); return;
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            X11TopLevel* top = e->event == root_ ? FindMutable(e->window) : nullptr;
            if (top) top->mapped = false;
            return;
        }
        case XCB_REPARENT_NOTIFY:
            OnReparented(*reinterpret_cast<const xcb_reparent_notify_event_t*>(event));
            return;
        case XCB_CIRCULATE_NOTIFY:
            OnCirculated(*reinterpret_cast<const xcb_circulate_notify_event_t*>(event));
            return;
        case XCB_PROPERTY_NOTIFY:
            OnPropertyChanged(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
            return;
        default: break;
    }
    if (monitors_->HandleEvent(event)) return;
    if (has_shape_ && type == shape_event_base_ + XCB_SHAPE_NOTIFY)
        shapes_->OnShapeChanged(*reinterpret_cast<const xcb_shape_notify_event_t*>(event));
}

void X11WindowTree::OnCreated(const xcb_create_notify_event_t& e) {
    if (e.parent != root_) return;
    if (windows_.count(e.window)) Remove(e.window);  // the id was reused
    // The server puts a new window above its siblings, so the end of stacking_ is its right place.
    AddOnTop(e.window);
    X11TopLevel& top = windows_[e.window];
    top.x = e.x;
    top.y = e.y;
    top.width = e.width;
    top.height = e.height;
    top.border = e.border_width;
    top.override_redirect = e.override_redirect;
    // The event's geometry serves until the fetch. Class, shape, client and title are not in the
    // event, so everything is read.
    MarkDirty(e.window, kDirtyAll);
}

void X11WindowTree::OnConfigured(const xcb_configure_notify_event_t& e) {
    if (e.window == root_) {
        monitors_->RootResized(e.width, e.height);
        return;
    }
    if (e.event != root_) {
        OnClientConfigured(e);
        return;
    }
    X11TopLevel* top = FindMutable(e.window);
    if (!top) {
        resync_needed_ = true;
        return;
    }
    top->x = e.x;
    top->y = e.y;
    top->width = e.width;
    top->height = e.height;
    top->border = e.border_width;
    top->override_redirect = e.override_redirect;
    PlaceAbove(e.window, e.above_sibling);
}

// A client moved or resized inside its frame (the frame is resized with it,
// or its margins change): where it lies is read again at the next fetch.
void X11WindowTree::OnClientConfigured(const xcb_configure_notify_event_t& e) {
    if (e.event != e.window) return;
    auto owner = owner_of_.find(e.window);
    if (owner == owner_of_.end()) return;
    const X11TopLevel* top = FindMutable(owner->second);
    if (top && top->client == e.window && top->client != top->id) MarkDirty(top->id, kDirtyClientArea);
}

void X11WindowTree::OnMapped(const xcb_map_notify_event_t& e) {
    if (e.event != root_) return;
    X11TopLevel* top = FindMutable(e.window);
    if (!top) {
        resync_needed_ = true;
        return;
    }
    top->mapped = true;
    top->override_redirect = e.override_redirect;
    // A window manager finishes a frame (client inside, WM_STATE set)
    // before it shows it: look for the client again.
    MarkDirty(e.window, kDirtyClient);
}

void X11WindowTree::OnReparented(const xcb_reparent_notify_event_t& e) {
    if (e.event != root_) return;
    if (e.parent == root_) {
        if (windows_.count(e.window)) Remove(e.window);
        AddOnTop(e.window);
        X11TopLevel& top = windows_[e.window];
        top.x = e.x;
        top.y = e.y;
        top.override_redirect = e.override_redirect;
        MarkDirty(e.window, kDirtyAll);
        return;
    }
    // A top-level went into another window: usually a client into the frame
    // a window manager made for it.
    Remove(e.window);
    Listen(e.window);
    if (X11TopLevel* frame = FindMutable(e.parent)) {
        AddInner(*frame, e.window);
        MarkDirty(frame->id, kDirtyClient);
    } else {
        reparented_into_[e.window] = e.parent;
    }
}

void X11WindowTree::OnCirculated(const xcb_circulate_notify_event_t& e) {
    if (e.event != root_ || !FindMutable(e.window)) return;
    if (e.place == XCB_PLACE_ON_TOP)
        stacking_.AddOnTop(e.window);
    else
        stacking_.LowerToBottom(e.window);
}

void X11WindowTree::OnPropertyChanged(const xcb_property_notify_event_t& e) {
    auto owner = owner_of_.find(e.window);
    if (owner == owner_of_.end()) return;
    X11TopLevel* top = FindMutable(owner->second);
    if (!top) return;
    if (e.atom == properties_->WmState()) {
        MarkDirty(top->id, kDirtyClient);
        return;
    }
    if (properties_->Reads(e.atom) && e.window == top->client) MarkDirty(top->id, kDirtyProperties);
}

void X11WindowTree::AddOnTop(xcb_window_t id) {
    X11TopLevel& top = windows_[id];
    top = X11TopLevel{};
    top.id = id;
    top.client = id;
    owner_of_[id] = id;
    stacking_.AddOnTop(id);
}

void X11WindowTree::Remove(xcb_window_t id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    ForgetInner(it->second);
    auto owner = owner_of_.find(id);
    if (owner != owner_of_.end() && owner->second == id) owner_of_.erase(owner);
    windows_.erase(it);
    dirty_.erase(id);
    shapes_->Forget(id);
    stacking_.Remove(id);
}

void X11WindowTree::ForgetInner(X11TopLevel& top) {
    for (xcb_window_t inner : top.inner) {
        auto owner = owner_of_.find(inner);
        // A window may have moved to another frame since it was listed, and that frame's claim
        // must stay. A window listed twice does no harm, as the second look finds no entry.
        if (owner != owner_of_.end() && owner->second == top.id) owner_of_.erase(owner);
    }
    top.inner.clear();
}

// Puts `id` just above `sibling` (at the bottom for none); a sibling we do
// not know of means the order no longer adds up.
void X11WindowTree::PlaceAbove(xcb_window_t id, xcb_window_t sibling) {
    if (!stacking_.PlaceAbove(id, sibling)) resync_needed_ = true;
}

// Bits add up, so many notices about one window between two fetches cost one read of each kind.
void X11WindowTree::MarkDirty(xcb_window_t id, unsigned what) { dirty_[id] |= what; }

xcb_get_property_cookie_t X11WindowTree::AskWmState(xcb_window_t window) {
    return AskProperty(connection_, window, properties_->WmState(), XCB_ATOM_ANY,
                       X11ClientPropertyReader::kWmStateLongs);
}

void X11WindowTree::Listen(xcb_window_t window, std::uint32_t more) {
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | more;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

// --- Fetching what changed (pipelined) ----------------------------------------

void X11WindowTree::FetchDirty() {
    ResolveReparented();
    if (dirty_.empty()) return;
    std::vector<xcb_window_t> all;
    std::vector<xcb_window_t> shapes;
    std::vector<xcb_window_t> clients;
    std::vector<xcb_window_t> properties;
    std::vector<xcb_window_t> areas;
    for (const auto& [id, what] : dirty_) {
        if (what & kDirtyAll) {
            all.push_back(id);
            continue;
        }
        if (what & kDirtyClient) {
            clients.push_back(id);
        } else if (what & kDirtyProperties) {
            properties.push_back(id);
        } else if (what & kDirtyClientArea) {
            areas.push_back(id);
        }
    }
    dirty_.clear();

    FetchBasics(all);
    for (xcb_window_t id : all) {
        const X11TopLevel* top = FindMutable(id);
        if (!top || top->gone) continue;
        shapes.push_back(id);
        clients.push_back(id);
    }
    shapes_->FetchNow(shapes);
    FindClients(clients);
    properties.insert(properties.end(), clients.begin(), clients.end());
    FetchProperties(properties, areas);
}

void X11WindowTree::FetchBasics(const std::vector<xcb_window_t>& windows) {
    if (!windows.empty()) ++round_trips_;
    struct Pending {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Pending> pending;
    for (xcb_window_t id : windows) {
        // Listen first: any change after the answers below comes as an event.
        Listen(id);
        shapes_->Follow(id);
        pending.push_back({id, xcb_get_window_attributes(connection_, id), xcb_get_geometry(connection_, id)});
    }
    for (const Pending& p : pending) {
        auto attributes =
            Take<xcb_get_window_attributes_reply_t>(connection_, p.attributes, xcb_get_window_attributes_reply);
        auto geometry = Take<xcb_get_geometry_reply_t>(connection_, p.geometry, xcb_get_geometry_reply);
        X11TopLevel* top = FindMutable(p.id);
        if (!top) continue;
        if (!attributes || !geometry) {
            top->gone = true;
            continue;
        }
        top->gone = false;
        top->mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        top->override_redirect = attributes->override_redirect;
        top->input_only = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
        top->x = geometry->x;
        top->y = geometry->y;
        top->width = geometry->width;
        top->height = geometry->height;
        top->border = geometry->border_width;
    }
}

void X11WindowTree::SetOwnShape(xcb_window_t window, std::optional<std::vector<ShapeRect>> rects) {
    shapes_->SetOwn(window, std::move(rects));
}

const X11TopLevel* X11WindowTree::WithCurrentShapes(xcb_window_t window) {
    return shapes_->Current(window, freshness_ == Freshness::kServerNow);
}

void X11WindowTree::FlushRequests() {
    if (!connection_) return;
    if (!shapes_->TakeUnflushed()) return;
    xcb_flush(connection_);
}

// The client of a top-level is the window carrying WM_STATE: the top-level
// itself, or a window up to two levels inside it. Without one (no window
// manager) the top-level is its own client.
void X11WindowTree::FindClients(const std::vector<xcb_window_t>& windows) {
    if (!windows.empty()) ++round_trips_;
    struct Candidate {
        xcb_window_t top;
        xcb_window_t window;
        xcb_get_property_cookie_t state;
        xcb_query_tree_cookie_t tree;
    };
    std::vector<Candidate> level;
    for (xcb_window_t id : windows) {
        if (!FindMutable(id)) continue;
        level.push_back({id, id, AskWmState(id), xcb_query_tree(connection_, id)});
    }
    struct Found {
        xcb_window_t client;
        std::uint32_t state;
    };
    std::unordered_map<xcb_window_t, Found> found;  // per top
    for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;  // top, child
        std::unordered_map<xcb_window_t, std::size_t> asked;      // per top
        for (Candidate& c : level) {
            auto state = TakeProperty(connection_, c.state);
            auto tree = Take<xcb_query_tree_reply_t>(connection_, c.tree, xcb_query_tree_reply);
            if (found.count(c.top)) continue;
            if (const std::optional<std::uint32_t> wm_state = DecodeWmState(state.get())) {
                found[c.top] = {c.window, *wm_state};
                continue;
            }
            if (!tree || depth == 2) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            int count = xcb_query_tree_children_length(tree.get());
            for (int i = count - 1; i >= 0; --i) {  // topmost first
                if (asked[c.top]++ >= kMaxCandidatesPerLevel) break;
                next.emplace_back(c.top, children[i]);
            }
        }
        level.clear();
        for (const auto& [top, child] : next) {
            if (found.count(top)) continue;
            // Listened to before its WM_STATE is read: a manager that
            // claims the client (or changes its state) after this read is
            // heard of, and the client is looked for again.
            ListenInside(top, child);
            level.push_back({top, child, AskWmState(child), xcb_query_tree(connection_, child)});
        }
    }
    for (xcb_window_t id : windows) {
        X11TopLevel* top = FindMutable(id);
        if (!top) continue;
        auto it = found.find(id);
        const xcb_window_t client = it != found.end() ? it->second.client : id;
        if (client != top->client) top->client_area.reset();
        top->client = client;
        top->wm_state = it != found.end() ? std::optional<std::uint32_t>(it->second.state) : std::nullopt;
        if (top->client != id) {
            AddInner(*top, top->client);
            // Its configure events tell where it lies in the frame.
            Listen(top->client, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        }
    }
}

// A window inside a top-level whose property changes are listened to
// (the client keeps its configure events too).
void X11WindowTree::ListenInside(xcb_window_t top_id, xcb_window_t window) {
    X11TopLevel* top = FindMutable(top_id);
    if (!top) return;
    AddInner(*top, window);
    Listen(window, window == top->client ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0);
}

void X11WindowTree::AddInner(X11TopLevel& top, xcb_window_t window) {
    owner_of_[window] = top.id;
    if (std::find(top.inner.begin(), top.inner.end(), window) == top.inner.end()) top.inner.push_back(window);
}

// The clients' properties and places, asked for all windows before any
// answer is read.
void X11WindowTree::FetchProperties(const std::vector<xcb_window_t>& windows,
                                    const std::vector<xcb_window_t>& areas) {
    struct AreaAsked {
        xcb_window_t id;
        xcb_translate_coordinates_cookie_t place;
        xcb_get_geometry_cookie_t size;
    };
    std::vector<std::pair<xcb_window_t, X11ClientPropertyReader::Asked>> pending;
    std::vector<AreaAsked> areas_asked;
    auto ask_area = [&](const X11TopLevel& top) {
        if (top.client == top.id) return;
        areas_asked.push_back({top.id, xcb_translate_coordinates(connection_, top.client, top.id, 0, 0),
                               xcb_get_geometry(connection_, top.client)});
    };
    for (xcb_window_t id : windows) {
        const X11TopLevel* top = FindMutable(id);
        if (!top || top->gone) continue;
        if (properties_->Ready()) pending.emplace_back(id, properties_->Ask(top->client));
        ask_area(*top);
    }
    for (xcb_window_t id : areas) {
        const X11TopLevel* top = FindMutable(id);
        if (top && !top->gone) ask_area(*top);
    }
    if (pending.empty() && areas_asked.empty()) return;
    ++round_trips_;
    for (const auto& [id, asked] : pending) {
        ClientProperties properties = properties_->Take(asked);
        if (X11TopLevel* top = FindMutable(id)) top->properties = std::move(properties);
    }
    for (const AreaAsked& asked : areas_asked) {
        auto place =
            Take<xcb_translate_coordinates_reply_t>(connection_, asked.place, xcb_translate_coordinates_reply);
        auto size = Take<xcb_get_geometry_reply_t>(connection_, asked.size, xcb_get_geometry_reply);
        X11TopLevel* top = FindMutable(asked.id);
        if (!top) continue;
        if (place && size && place->same_screen)
            top->client_area = ClientArea{place->dst_x, place->dst_y, size->width, size->height};
        else
            top->client_area.reset();
    }
}

// Finds the top-level around windows that were reparented into something
// that was not a known top-level (a window manager with nested frames).
void X11WindowTree::ResolveReparented() {
    constexpr int kMaxDepth = 4;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing(reparented_into_.begin(), reparented_into_.end());
    reparented_into_.clear();
    for (int depth = 0; depth < kMaxDepth && !climbing.empty(); ++depth) {
        ++round_trips_;
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& entry : climbing) cookies.push_back(xcb_query_tree(connection_, entry.second));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (std::size_t i = 0; i < climbing.size(); ++i) {
            auto tree = Take<xcb_query_tree_reply_t>(connection_, cookies[i], xcb_query_tree_reply);
            if (!tree) continue;
            auto [window, node] = climbing[i];
            if (tree->parent != root_) {
                next.emplace_back(window, tree->parent);
                continue;
            }
            if (X11TopLevel* top = FindMutable(node)) {
                AddInner(*top, window);
                MarkDirty(top->id, kDirtyClient);
            }
        }
        climbing = std::move(next);
    }
}

// --- Looking up ------------------------------------------------------------------

X11TopLevel* X11WindowTree::FindMutable(xcb_window_t window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

// The pointer leads into windows_ and should not be kept across an Update, which may remove the
// entry.
const X11TopLevel* X11WindowTree::Find(xcb_window_t window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

// A top-level gives itself and a known inner window gives its frame. The root, 0 and windows not
// tracked give 0.
xcb_window_t X11WindowTree::OwnerTopLevel(xcb_window_t client) const {
    if (client == 0 || client == root_) return 0;
    auto it = owner_of_.find(client);
    return it == owner_of_.end() ? 0 : it->second;
}

}  // namespace desktop::x11
