// The standard properties of a top-level's client window: the atoms that
// name them, one batch of requests for a client, and one decode function
// per property, read with the ICCCM and EWMH helpers. A property that is
// missing or malformed reads as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace desktop::x11 {

// Widths of a window's edges, as _GTK_FRAME_EXTENTS and _NET_FRAME_EXTENTS
// give them.
struct FrameExtents {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// What _NET_WM_STATE says that the probe asks about.
struct NetWmState {
    bool maximized = false;  // both ways
    bool hidden = false;     // minimised, or otherwise not on the screen
    friend bool operator==(const NetWmState&, const NetWmState&) = default;
};

// WM_STATE's states (ICCCM 4.1.3.1).
constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

// What the tree keeps of a client's properties.
struct ClientProperties {
    std::string title;
    bool popup_type = false;
    bool maximized = false;
    bool hidden = false;
    xcb_window_t transient_for = 0;  // a client window, as stored
    // The invisible margin a program draws around its own frame (shadows).
    std::optional<FrameExtents> gtk_frame_extents;
    // The frame a window manager draws around the client.
    std::optional<FrameExtents> net_frame_extents;
};

// The standard window types, and which of them are pop-ups.
struct WindowTypes {
    std::vector<xcb_atom_t> atoms;
    std::vector<bool> popup;
};
WindowTypes StandardWindowTypes(const xcb_ewmh_connection_t& ewmh);

// One decode function per property; a reply is nullptr when the window
// could not be asked. Each leaves the reply to its caller.
// _NET_WM_NAME (UTF8_STRING): the title, cut as TitleFrom does.
std::optional<std::string> DecodeNetWmName(const xcb_ewmh_connection_t& ewmh, const xcb_get_property_reply_t* reply);
// WM_NAME (any text of 8-bit units).
std::optional<std::string> DecodeWmName(const xcb_get_property_reply_t* reply);
// _NET_WM_WINDOW_TYPE: whether the first type of the list that is known is
// a pop-up's.
bool DecodePopupType(const WindowTypes& types, const xcb_get_property_reply_t* reply);
// _NET_WM_STATE.
NetWmState DecodeNetWmState(const xcb_ewmh_connection_t& ewmh, const xcb_get_property_reply_t* reply);
// WM_TRANSIENT_FOR: the owner, 0 for none.
xcb_window_t DecodeTransientFor(const xcb_get_property_reply_t* reply);
// _GTK_FRAME_EXTENTS and _NET_FRAME_EXTENTS: four CARDINALs, left, right,
// top, bottom.
std::optional<FrameExtents> DecodeFrameExtents(const xcb_get_property_reply_t* reply);
// WM_STATE: the state, absent without the property. A WM_STATE whose state
// cannot be read still marks a managed client: it reads as NormalState.
std::optional<std::uint32_t> DecodeWmState(const xcb_get_property_reply_t* reply);

// At most 255 bytes, taken up to the first NUL as a C string would be.
std::string TitleFrom(const char* text, std::uint32_t length);

// Interns the atoms (one pipelined batch with the EWMH ones) and reads a
// client's properties: Ask sends the requests without waiting, so that
// many clients' come in one round trip; Take reads their answers.
class X11ClientPropertyReader {
public:
    explicit X11ClientPropertyReader(xcb_connection_t* connection);
    ~X11ClientPropertyReader();
    X11ClientPropertyReader(const X11ClientPropertyReader&) = delete;
    X11ClientPropertyReader& operator=(const X11ClientPropertyReader&) = delete;

    // False when the EWMH atoms could not be interned: no properties are
    // read then.
    bool Ready() const { return ready_; }
    // WM_STATE: ICCCM's, but in neither helper library.
    xcb_atom_t WmState() const { return wm_state_; }
    // Longs to ask for WM_STATE: the state and the icon window.
    static constexpr std::uint32_t kWmStateLongs = 2;
    // Whether a change of this property on a client changes what Take reads.
    bool Reads(xcb_atom_t property) const;

    struct Asked {
        xcb_get_property_cookie_t net_name, name, type, state, transient, gtk_extents, net_extents;
    };
    Asked Ask(xcb_window_t client);
    ClientProperties Take(const Asked& asked);

private:
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    bool ready_ = false;
    xcb_atom_t wm_state_ = XCB_ATOM_NONE;
    // GTK's, in neither helper library either.
    xcb_atom_t gtk_frame_extents_ = XCB_ATOM_NONE;
    WindowTypes types_;
};

}  // namespace desktop::x11
