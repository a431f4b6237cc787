#include "desktop/x11/x11_window_probe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include <xcb/shape.h>

namespace desktop {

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

XcbPtr<xcb_get_property_reply_t> TakeProperty(xcb_connection_t* c,
                                              xcb_get_property_cookie_t cookie) {
    return Take<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply);
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window,
                                      xcb_atom_t property, xcb_atom_t type,
                                      std::uint32_t longs) {
    return xcb_get_property(c, 0, window, property, type, 0, longs);
}

bool HasProperty(const xcb_get_property_reply_t* reply) {
    return reply && reply->type != XCB_ATOM_NONE;
}

std::vector<std::uint32_t> PropertyValues32(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

constexpr std::size_t kMaxTitleBytes = 255;
// 256 bytes, enough for any title we keep.
constexpr std::uint32_t kTitleLongs = 64;
// Bounds the search for a client window inside a frame.
constexpr std::size_t kMaxCandidatesPerLevel = 64;

std::string TitleFrom(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return {};
    const char* text = static_cast<const char*>(xcb_get_property_value(reply));
    std::size_t length = std::size_t(std::max(0, xcb_get_property_value_length(reply)));
    length = std::min(length, kMaxTitleBytes);
    // Taken up to the first NUL, as a C string would be.
    const void* nul = std::memchr(text, '\0', length);
    if (nul) length = std::size_t(static_cast<const char*>(nul) - text);
    return std::string(text, length);
}

}  // namespace

X11WindowProbe::X11WindowProbe(const char* display_name) {
    const char* name = (display_name && *display_name) ? display_name : nullptr;
    int screen_number = 0;
    // A busy server now and then turns a new connection away (reset, or a
    // full listen queue); a few quick retries get through.
    int error = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
        connection_ = xcb_connect(name, &screen_number);
        error = xcb_connection_has_error(connection_);
        if (error != XCB_CONN_ERROR) break;
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (error) {
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
        const char* shown = name ? name : std::getenv("DISPLAY");
        throw std::runtime_error(std::string("cannot connect to the X display \"") +
                                 (shown ? shown : "") + "\" (xcb error " +
                                 std::to_string(error) + ")");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    screen_width_ = screens.data->width_in_pixels;
    screen_height_ = screens.data->height_in_pixels;

    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
    has_shape_ = shape && shape->present;
    if (has_shape_) shape_event_base_ = shape->first_event;

    // Listen before the first look at the tree, so that no change is lost.
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    InternAtoms();
    // The first look at every window waits for the first BeginProbes: a
    // desktop of many windows takes a while to read, and the program shows
    // its first frame before it probes anything.
}

X11WindowProbe::~X11WindowProbe() {
    if (connection_) xcb_disconnect(connection_);
}

void X11WindowProbe::InternAtoms() {
    static const char* const kNames[] = {
        "WM_STATE", "WM_NAME", "WM_TRANSIENT_FOR", "UTF8_STRING", "_NET_WM_NAME",
        "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_WINDOW_TYPE"};
    struct TypeName {
        const char* name;
        bool popup;
    };
    static const TypeName kTypes[] = {
        {"_NET_WM_WINDOW_TYPE_DESKTOP", false},      {"_NET_WM_WINDOW_TYPE_DOCK", false},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", false},      {"_NET_WM_WINDOW_TYPE_MENU", true},
        {"_NET_WM_WINDOW_TYPE_UTILITY", false},      {"_NET_WM_WINDOW_TYPE_SPLASH", false},
        {"_NET_WM_WINDOW_TYPE_DIALOG", false},       {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", true},    {"_NET_WM_WINDOW_TYPE_TOOLTIP", true},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", true},  {"_NET_WM_WINDOW_TYPE_COMBO", true},
        {"_NET_WM_WINDOW_TYPE_DND", true},           {"_NET_WM_WINDOW_TYPE_NORMAL", false},
    };
    auto ask = [this](const char* atom_name) {
        return xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(atom_name)), atom_name);
    };
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* atom_name : kNames) cookies.push_back(ask(atom_name));
    for (const TypeName& type : kTypes) cookies.push_back(ask(type.name));

    std::vector<xcb_atom_t> atoms;
    for (auto cookie : cookies) {
        auto reply = Take<xcb_intern_atom_reply_t>(connection_, cookie, xcb_intern_atom_reply);
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    atoms_.wm_state = atoms[0];
    atoms_.wm_name = atoms[1];
    atoms_.wm_transient_for = atoms[2];
    atoms_.utf8_string = atoms[3];
    atoms_.net_wm_name = atoms[4];
    atoms_.net_wm_state = atoms[5];
    atoms_.net_wm_state_max_vert = atoms[6];
    atoms_.net_wm_state_max_horz = atoms[7];
    atoms_.net_wm_window_type = atoms[8];
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        atoms_.types.push_back(atoms[std::size(kNames) + i]);
        atoms_.type_is_popup.push_back(kTypes[i].popup);
    }
}

// --- Keeping the picture current -------------------------------------------

void X11WindowProbe::BeginProbes() {
    if (!connection_) return;
    if (xcb_connection_has_error(connection_)) {
        // The display is gone: no window is left to find.
        windows_.clear();
        stacking_.clear();
        owner_of_.clear();
        dirty_.clear();
        return;
    }
    // One round trip: every event the server sent before answering it has
    // arrived by the time the answer is here.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    DrainEvents(false);
    if (resync_needed_) Resync();
    FetchDirty();
}

// Reads the whole stacking order again; used at start and whenever the
// events did not add up.
void X11WindowProbe::Resync() {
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
            TopLevel& top = windows_[id];
            top.id = id;
            top.client = id;
            owner_of_[id] = id;
        }
        MarkDirty(id, kDirtyAll);
    }
    stacking_ = std::move(order);
    // Events sent before the tree was read are already in it.
    DrainEvents(true);
}

void X11WindowProbe::DrainEvents(bool discard_before_resync) {
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)}) {
        if (discard_before_resync &&
            std::int16_t(std::uint16_t(event->sequence - resync_sequence_)) < 0) {
            continue;
        }
        HandleEvent(event.get());
    }
}

void X11WindowProbe::HandleEvent(const xcb_generic_event_t* event) {
    // Synthetic events (sent by clients, e.g. ICCCM withdraw notices) say
    // nothing about the real state of the windows. Type 0 is the error of an
    // unchecked request about a window that went away.
    if (event->response_type & 0x80) return;
    std::uint8_t type = event->response_type & 0x7f;
    switch (type) {
    case XCB_CREATE_NOTIFY:
        OnCreated(*reinterpret_cast<const xcb_create_notify_event_t*>(event));
        return;
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (e->event == root_) Remove(e->window);
        return;
    }
    case XCB_CONFIGURE_NOTIFY:
        OnConfigured(*reinterpret_cast<const xcb_configure_notify_event_t*>(event));
        return;
    case XCB_GRAVITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
        TopLevel* top = e->event == root_ ? Find(e->window) : nullptr;
        if (top) {
            top->x = e->x;
            top->y = e->y;
        }
        return;
    }
    case XCB_MAP_NOTIFY:
        OnMapped(*reinterpret_cast<const xcb_map_notify_event_t*>(event));
        return;
    case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        TopLevel* top = e->event == root_ ? Find(e->window) : nullptr;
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
    default:
        break;
    }
    if (has_shape_ && type == shape_event_base_ + XCB_SHAPE_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_shape_notify_event_t*>(event);
        if (!Find(e->affected_window)) return;
        if (e->shape_kind == XCB_SHAPE_SK_BOUNDING) MarkDirty(e->affected_window, kDirtyBounding);
        if (e->shape_kind == XCB_SHAPE_SK_INPUT) MarkDirty(e->affected_window, kDirtyInput);
    }
}

void X11WindowProbe::OnCreated(const xcb_create_notify_event_t& e) {
    if (e.parent != root_) return;
    if (windows_.count(e.window)) Remove(e.window);  // the id was reused
    AddOnTop(e.window);
    TopLevel& top = windows_[e.window];
    top.x = e.x;
    top.y = e.y;
    top.width = e.width;
    top.height = e.height;
    top.border = e.border_width;
    top.override_redirect = e.override_redirect;
    MarkDirty(e.window, kDirtyAll);
}

void X11WindowProbe::OnConfigured(const xcb_configure_notify_event_t& e) {
    if (e.window == root_) {
        screen_width_ = e.width;
        screen_height_ = e.height;
        return;
    }
    if (e.event != root_) return;
    TopLevel* top = Find(e.window);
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

void X11WindowProbe::OnMapped(const xcb_map_notify_event_t& e) {
    if (e.event != root_) return;
    TopLevel* top = Find(e.window);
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

void X11WindowProbe::OnReparented(const xcb_reparent_notify_event_t& e) {
    if (e.event != root_) return;
    if (e.parent == root_) {
        if (windows_.count(e.window)) Remove(e.window);
        AddOnTop(e.window);
        TopLevel& top = windows_[e.window];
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
    if (TopLevel* frame = Find(e.parent)) {
        owner_of_[e.window] = frame->id;
        frame->inner.push_back(e.window);
        MarkDirty(frame->id, kDirtyClient);
    } else {
        reparented_into_[e.window] = e.parent;
    }
}

void X11WindowProbe::OnCirculated(const xcb_circulate_notify_event_t& e) {
    if (e.event != root_ || !Find(e.window)) return;
    if (e.place == XCB_PLACE_ON_TOP) {
        stacking_.erase(std::find(stacking_.begin(), stacking_.end(), e.window));
        stacking_.push_back(e.window);
    } else {
        PlaceAbove(e.window, XCB_WINDOW_NONE);
    }
}

void X11WindowProbe::OnPropertyChanged(const xcb_property_notify_event_t& e) {
    auto owner = owner_of_.find(e.window);
    if (owner == owner_of_.end()) return;
    TopLevel* top = Find(owner->second);
    if (!top) return;
    if (e.atom == atoms_.wm_state) {
        MarkDirty(top->id, kDirtyClient);
        return;
    }
    bool ours = e.atom == atoms_.wm_name || e.atom == atoms_.net_wm_name ||
                e.atom == atoms_.net_wm_state || e.atom == atoms_.net_wm_window_type ||
                e.atom == atoms_.wm_transient_for;
    if (ours && e.window == top->client) MarkDirty(top->id, kDirtyProperties);
}

void X11WindowProbe::AddOnTop(xcb_window_t id) {
    TopLevel& top = windows_[id];
    top = TopLevel{};
    top.id = id;
    top.client = id;
    owner_of_[id] = id;
    stacking_.push_back(id);
}

void X11WindowProbe::Remove(xcb_window_t id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    ForgetInner(it->second);
    auto owner = owner_of_.find(id);
    if (owner != owner_of_.end() && owner->second == id) owner_of_.erase(owner);
    windows_.erase(it);
    dirty_.erase(id);
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
}

void X11WindowProbe::ForgetInner(TopLevel& top) {
    for (xcb_window_t inner : top.inner) {
        auto owner = owner_of_.find(inner);
        if (owner != owner_of_.end() && owner->second == top.id) owner_of_.erase(owner);
    }
    top.inner.clear();
}

// Puts `id` just above `sibling` (at the bottom for none).
void X11WindowProbe::PlaceAbove(xcb_window_t id, xcb_window_t sibling) {
    auto self = std::find(stacking_.begin(), stacking_.end(), id);
    if (self != stacking_.end()) stacking_.erase(self);
    if (sibling == XCB_WINDOW_NONE) {
        stacking_.insert(stacking_.begin(), id);
        return;
    }
    auto below = std::find(stacking_.begin(), stacking_.end(), sibling);
    if (below == stacking_.end()) {
        stacking_.push_back(id);
        resync_needed_ = true;
        return;
    }
    stacking_.insert(below + 1, id);
}

void X11WindowProbe::MarkDirty(xcb_window_t id, unsigned what) { dirty_[id] |= what; }

void X11WindowProbe::Listen(xcb_window_t window) {
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

// --- Fetching what changed (pipelined) ----------------------------------------

void X11WindowProbe::FetchDirty() {
    ResolveReparented();
    if (dirty_.empty()) return;
    std::vector<xcb_window_t> all;
    std::vector<std::pair<xcb_window_t, unsigned>> shapes;
    std::vector<xcb_window_t> clients;
    std::vector<xcb_window_t> properties;
    for (const auto& [id, what] : dirty_) {
        if (what & kDirtyAll) {
            all.push_back(id);
            continue;
        }
        if (what & (kDirtyBounding | kDirtyInput)) shapes.emplace_back(id, what);
        if (what & kDirtyClient) {
            clients.push_back(id);
        } else if (what & kDirtyProperties) {
            properties.push_back(id);
        }
    }
    dirty_.clear();

    FetchBasics(all);
    for (xcb_window_t id : all) {
        const TopLevel* top = Find(id);
        if (!top || top->gone) continue;
        shapes.emplace_back(id, kDirtyBounding | kDirtyInput);
        clients.push_back(id);
    }
    FetchShapes(shapes);
    FindClients(clients);
    properties.insert(properties.end(), clients.begin(), clients.end());
    FetchProperties(properties);
}

void X11WindowProbe::FetchBasics(const std::vector<xcb_window_t>& windows) {
    struct Pending {
        xcb_window_t id;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Pending> pending;
    for (xcb_window_t id : windows) {
        // Listen first: any change after the answers below comes as an event.
        Listen(id);
        if (has_shape_) xcb_shape_select_input(connection_, id, 1);
        pending.push_back({id, xcb_get_window_attributes(connection_, id),
                           xcb_get_geometry(connection_, id)});
    }
    for (const Pending& p : pending) {
        auto attributes = Take<xcb_get_window_attributes_reply_t>(connection_, p.attributes,
                                                                  xcb_get_window_attributes_reply);
        auto geometry = Take<xcb_get_geometry_reply_t>(connection_, p.geometry,
                                                       xcb_get_geometry_reply);
        TopLevel* top = Find(p.id);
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

void X11WindowProbe::FetchShapes(const std::vector<std::pair<xcb_window_t, unsigned>>& requests) {
    if (!has_shape_) return;
    struct Pending {
        xcb_window_t id;
        xcb_shape_kind_t kind;
        xcb_shape_get_rectangles_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (const auto& [id, what] : requests) {
        if (what & kDirtyBounding) {
            pending.push_back({id, XCB_SHAPE_SK_BOUNDING,
                               xcb_shape_get_rectangles(connection_, id, XCB_SHAPE_SK_BOUNDING)});
        }
        if (what & kDirtyInput) {
            pending.push_back({id, XCB_SHAPE_SK_INPUT,
                               xcb_shape_get_rectangles(connection_, id, XCB_SHAPE_SK_INPUT)});
        }
    }
    for (const Pending& p : pending) {
        auto reply = Take<xcb_shape_get_rectangles_reply_t>(connection_, p.cookie,
                                                            xcb_shape_get_rectangles_reply);
        TopLevel* top = Find(p.id);
        if (!top) continue;
        std::vector<ShapeRect> rects;
        if (reply) {
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.get());
            int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
            for (int i = 0; i < count; ++i) rects.push_back({r[i].x, r[i].y, r[i].width, r[i].height});
        }
        // An unshaped window answers with one rectangle over all of it; a
        // shape that covers the whole window changes nothing either.
        bool whole = rects.size() == 1 && rects[0].x <= 0 && rects[0].y <= 0 &&
                     rects[0].x + rects[0].width >= top->width &&
                     rects[0].y + rects[0].height >= top->height;
        bool shaped = reply && !whole;
        if (p.kind == XCB_SHAPE_SK_BOUNDING) {
            top->bounding_shaped = shaped;
            top->bounding = shaped ? std::move(rects) : std::vector<ShapeRect>{};
        } else {
            top->input_shaped = shaped;
            top->input = shaped ? std::move(rects) : std::vector<ShapeRect>{};
        }
    }
}

// The client of a top-level is the window carrying WM_STATE: the top-level
// itself, or a window up to two levels inside it. Without one (no window
// manager) the top-level is its own client.
void X11WindowProbe::FindClients(const std::vector<xcb_window_t>& windows) {
    struct Candidate {
        xcb_window_t top;
        xcb_window_t window;
        xcb_get_property_cookie_t state;
        xcb_query_tree_cookie_t tree;
    };
    std::vector<Candidate> level;
    for (xcb_window_t id : windows) {
        if (!Find(id)) continue;
        level.push_back({id, id, AskProperty(connection_, id, atoms_.wm_state, XCB_ATOM_ANY, 0),
                         xcb_query_tree(connection_, id)});
    }
    std::unordered_map<xcb_window_t, xcb_window_t> found;  // top -> client
    for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;  // top, child
        std::unordered_map<xcb_window_t, std::size_t> asked;       // per top
        for (Candidate& c : level) {
            auto state = TakeProperty(connection_, c.state);
            auto tree = Take<xcb_query_tree_reply_t>(connection_, c.tree, xcb_query_tree_reply);
            if (found.count(c.top)) continue;
            if (HasProperty(state.get())) {
                found[c.top] = c.window;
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
            level.push_back({top, child, AskProperty(connection_, child, atoms_.wm_state, XCB_ATOM_ANY, 0),
                             xcb_query_tree(connection_, child)});
        }
    }
    for (xcb_window_t id : windows) {
        TopLevel* top = Find(id);
        if (!top) continue;
        auto it = found.find(id);
        top->client = it != found.end() ? it->second : id;
        if (top->client != id) {
            owner_of_[top->client] = id;
            top->inner.push_back(top->client);
            Listen(top->client);
        }
    }
}

void X11WindowProbe::FetchProperties(const std::vector<xcb_window_t>& windows) {
    struct Pending {
        xcb_window_t id;
        xcb_get_property_cookie_t net_name, name, type, state, transient;
    };
    std::vector<Pending> pending;
    for (xcb_window_t id : windows) {
        const TopLevel* top = Find(id);
        if (!top || top->gone) continue;
        xcb_window_t c = top->client;
        pending.push_back({id,
                           AskProperty(connection_, c, atoms_.net_wm_name, atoms_.utf8_string, kTitleLongs),
                           AskProperty(connection_, c, atoms_.wm_name, XCB_ATOM_ANY, kTitleLongs),
                           AskProperty(connection_, c, atoms_.net_wm_window_type, XCB_ATOM_ATOM, 32),
                           AskProperty(connection_, c, atoms_.net_wm_state, XCB_ATOM_ATOM, 64),
                           AskProperty(connection_, c, atoms_.wm_transient_for, XCB_ATOM_WINDOW, 1)});
    }
    for (const Pending& p : pending) {
        auto net_name = TakeProperty(connection_, p.net_name);
        auto name = TakeProperty(connection_, p.name);
        auto type = TakeProperty(connection_, p.type);
        auto state = TakeProperty(connection_, p.state);
        auto transient = TakeProperty(connection_, p.transient);
        TopLevel* top = Find(p.id);
        if (!top) continue;

        top->title = HasProperty(net_name.get()) ? TitleFrom(net_name.get()) : TitleFrom(name.get());

        // The type is the first one of the list that we know.
        top->popup_type = false;
        for (std::uint32_t atom : PropertyValues32(type.get())) {
            auto known = std::find(atoms_.types.begin(), atoms_.types.end(), atom);
            if (known == atoms_.types.end()) continue;
            top->popup_type = atoms_.type_is_popup[std::size_t(known - atoms_.types.begin())];
            break;
        }

        std::vector<std::uint32_t> states = PropertyValues32(state.get());
        auto has = [&states](xcb_atom_t atom) {
            return std::find(states.begin(), states.end(), atom) != states.end();
        };
        top->maximized = has(atoms_.net_wm_state_max_vert) && has(atoms_.net_wm_state_max_horz);

        std::vector<std::uint32_t> owner = PropertyValues32(transient.get());
        top->transient_for = owner.empty() ? 0 : owner[0];
    }
}

// Finds the top-level around windows that were reparented into something
// that was not a known top-level (a window manager with nested frames).
void X11WindowProbe::ResolveReparented() {
    constexpr int kMaxDepth = 4;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing(reparented_into_.begin(),
                                                                reparented_into_.end());
    reparented_into_.clear();
    for (int depth = 0; depth < kMaxDepth && !climbing.empty(); ++depth) {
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
            if (TopLevel* top = Find(node)) {
                owner_of_[window] = top->id;
                top->inner.push_back(window);
                MarkDirty(top->id, kDirtyClient);
            }
        }
        climbing = std::move(next);
    }
}

// --- Probes ---------------------------------------------------------------------

X11WindowProbe::TopLevel* X11WindowProbe::Find(WindowHandle window) {
    if (window == kNoWindow || window > 0xffffffffu) return nullptr;
    auto it = windows_.find(xcb_window_t(window));
    return it == windows_.end() ? nullptr : &it->second;
}

bool X11WindowProbe::Holds(const TopLevel& top, std::int32_t x, std::int32_t y) const {
    std::int32_t right = top.x + top.width + 2 * top.border;
    std::int32_t bottom = top.y + top.height + 2 * top.border;
    if (x < top.x || y < top.y || x >= right || y >= bottom) return false;
    // Shape rectangles are relative to the inside corner of the border.
    std::int32_t local_x = x - top.x - top.border;
    std::int32_t local_y = y - top.y - top.border;
    auto inside = [local_x, local_y](const std::vector<ShapeRect>& rects) {
        return std::any_of(rects.begin(), rects.end(), [&](const ShapeRect& r) {
            return local_x >= r.x && local_y >= r.y && local_x < r.x + r.width &&
                   local_y < r.y + r.height;
        });
    };
    if (top.bounding_shaped && !inside(top.bounding)) return false;
    if (top.input_shaped && !inside(top.input)) return false;
    return true;
}

WindowHandle X11WindowProbe::WindowFromPoint(TPoint point) {
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        const TopLevel* top = Find(*it);
        if (!top || !top->mapped || top->gone || top->input_only) continue;
        if (Holds(*top, point.X, point.Y)) return top->id;
    }
    return kNoWindow;
}

xcb_window_t X11WindowProbe::OwnerTopLevel(xcb_window_t client) const {
    if (client == 0 || client == root_) return 0;
    auto it = owner_of_.find(client);
    return it == owner_of_.end() ? 0 : it->second;
}

// The owner a transient window names, as a top-level. Owners that lead back
// round to the window itself are no owners: a caller climbing the chain
// must come to an end.
WindowHandle X11WindowProbe::GetParent(WindowHandle window) {
    const TopLevel* top = Find(window);
    if (!top || top->gone) return kNoWindow;
    xcb_window_t owner = OwnerTopLevel(top->transient_for);
    if (owner == 0 || owner == top->id) return kNoWindow;
    xcb_window_t step = owner;
    for (std::size_t hops = 0; step != 0 && hops <= windows_.size(); ++hops) {
        const TopLevel* next = Find(step);
        if (!next) break;
        step = OwnerTopLevel(next->transient_for);
        if (step == next->id) break;
        if (step == top->id) return kNoWindow;
    }
    return owner;
}

bool X11WindowProbe::GetWindowRect(WindowHandle window, TRect& rect) {
    const TopLevel* top = Find(window);
    if (!top || top->gone) return false;
    rect.Left = top->x;
    rect.Top = top->y;
    rect.Right = top->x + top->width + 2 * top->border;
    rect.Bottom = top->y + top->height + 2 * top->border;
    return true;
}

std::string X11WindowProbe::GetWindowText(WindowHandle window) {
    const TopLevel* top = Find(window);
    return top && !top->gone ? top->title : std::string();
}

std::uint32_t X11WindowProbe::GetWindowStyle(WindowHandle window) {
    const TopLevel* top = Find(window);
    if (!top || top->gone) return 0;
    std::uint32_t style = 0;
    if (top->maximized) style |= WS_MAXIMIZE;
    if (top->override_redirect || top->popup_type) style |= WS_POPUPWINDOW;
    return style;
}

bool X11WindowProbe::IsWindowVisible(WindowHandle window) {
    const TopLevel* top = Find(window);
    return top && !top->gone && top->mapped;
}

std::int32_t X11WindowProbe::ScreenWidth() { return screen_width_; }
std::int32_t X11WindowProbe::ScreenHeight() { return screen_height_; }

}  // namespace desktop
