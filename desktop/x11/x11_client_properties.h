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

// What the tree keeps of a client's properties.
struct ClientProperties {
    std::string title;
    bool popup_type = false;
    bool maximized = false;
    xcb_window_t transient_for = 0;  // a client window, as stored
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
// _NET_WM_STATE: maximised both ways.
bool DecodeMaximized(const xcb_ewmh_connection_t& ewmh, const xcb_get_property_reply_t* reply);
// WM_TRANSIENT_FOR: the owner, 0 for none.
xcb_window_t DecodeTransientFor(const xcb_get_property_reply_t* reply);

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
    // Whether a change of this property on a client changes what Take reads.
    bool Reads(xcb_atom_t property) const;

    struct Asked {
        xcb_get_property_cookie_t net_name, name, type, state, transient;
    };
    Asked Ask(xcb_window_t client);
    ClientProperties Take(const Asked& asked);

private:
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    bool ready_ = false;
    xcb_atom_t wm_state_ = XCB_ATOM_NONE;
    WindowTypes types_;
};

}  // namespace desktop::x11
