// Window probing on X11: what the engine may learn about the top-level
// windows of the desktop, answered from a picture of them that is kept
// current from events on a connection of our own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <xcb/xcb.h>

#include "desktop/window_probe.h"

namespace desktop {

// A handle names a top-level window: a child of the root. Under a
// reparenting window manager that is the frame; its title, type, state and
// transient-for are read from the client inside it (the window carrying
// WM_STATE).
//
// The rectangle of a window includes its border: (x, y, x + width + 2 *
// border, y + height + 2 * border), the area the window covers on screen.
//
// Cost: BeginProbes() makes one round trip and applies the events that came
// in; only windows that changed are fetched again (pipelined). The first
// BeginProbes reads every window; the constructor does not. The probes
// themselves make no requests.
class X11WindowProbe : public WindowProbe {
public:
    // Opens its own connection to the display (nullptr or "" for $DISPLAY).
    // Throws std::runtime_error when it cannot connect.
    explicit X11WindowProbe(const char* display_name);
    ~X11WindowProbe() override;
    X11WindowProbe(const X11WindowProbe&) = delete;
    X11WindowProbe& operator=(const X11WindowProbe&) = delete;

    void BeginProbes() override;
    WindowHandle WindowFromPoint(TPoint point) override;
    WindowHandle GetParent(WindowHandle window) override;
    bool GetWindowRect(WindowHandle window, TRect& rect) override;
    std::string GetWindowText(WindowHandle window) override;
    std::uint32_t GetWindowStyle(WindowHandle window) override;
    bool IsWindowVisible(WindowHandle window) override;
    std::int32_t ScreenWidth() override;
    std::int32_t ScreenHeight() override;

private:
    struct ShapeRect {
        std::int32_t x, y, width, height;
    };

    // What we know of one top-level window.
    struct TopLevel {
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
    };

    // What has to be fetched again for a window.
    enum Dirty : unsigned {
        kDirtyAll = 1u << 0,  // attributes, geometry, shapes, client, properties
        kDirtyBounding = 1u << 1,
        kDirtyInput = 1u << 2,
        kDirtyClient = 1u << 3,  // search the client again, then its properties
        kDirtyProperties = 1u << 4,
    };

    void InternAtoms();
    void Resync();
    void DrainEvents(bool discard_before_resync);
    void HandleEvent(const xcb_generic_event_t* event);
    void OnCreated(const xcb_create_notify_event_t& e);
    void OnConfigured(const xcb_configure_notify_event_t& e);
    void OnMapped(const xcb_map_notify_event_t& e);
    void OnReparented(const xcb_reparent_notify_event_t& e);
    void OnCirculated(const xcb_circulate_notify_event_t& e);
    void OnPropertyChanged(const xcb_property_notify_event_t& e);
    void FetchDirty();
    void FetchBasics(const std::vector<xcb_window_t>& windows);
    void FetchShapes(const std::vector<std::pair<xcb_window_t, unsigned>>& requests);
    void FindClients(const std::vector<xcb_window_t>& windows);
    void FetchProperties(const std::vector<xcb_window_t>& windows);
    void ResolveReparented();

    void AddOnTop(xcb_window_t id);
    void Remove(xcb_window_t id);
    void PlaceAbove(xcb_window_t id, xcb_window_t sibling);
    void MarkDirty(xcb_window_t id, unsigned what);
    void ForgetInner(TopLevel& top);
    void Listen(xcb_window_t window);
    TopLevel* Find(WindowHandle window);
    bool Holds(const TopLevel& top, std::int32_t x, std::int32_t y) const;
    xcb_window_t OwnerTopLevel(xcb_window_t client) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::int32_t screen_width_ = 0;
    std::int32_t screen_height_ = 0;
    std::uint8_t shape_event_base_ = 0;
    bool has_shape_ = false;

    std::unordered_map<xcb_window_t, TopLevel> windows_;
    std::vector<xcb_window_t> stacking_;  // bottom to top
    // Every window we listen to inside or as a top-level -> its top-level.
    std::unordered_map<xcb_window_t, xcb_window_t> owner_of_;
    std::unordered_map<xcb_window_t, unsigned> dirty_;
    // Windows reparented into something that is not a known top-level: the
    // top-level around them is looked up at the next fetch.
    std::unordered_map<xcb_window_t, xcb_window_t> reparented_into_;  // window -> parent
    bool resync_needed_ = true;
    std::uint16_t resync_sequence_ = 0;

    struct Atoms {
        xcb_atom_t wm_state, wm_name, wm_transient_for, utf8_string, net_wm_name,
            net_wm_state, net_wm_state_max_vert, net_wm_state_max_horz, net_wm_window_type;
        // Standard window types, and which of them are pop-ups.
        std::vector<xcb_atom_t> types;
        std::vector<bool> type_is_popup;
    } atoms_{};
};

}  // namespace desktop
