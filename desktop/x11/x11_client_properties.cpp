/*
 * Asks the X server for a client window's properties and decodes the replies into plain values.
 * The constructor interns the atoms, Ask sends the requests for one client without waiting, and
 * Take collects the replies and hands each to its Decode function. The Decode functions send
 * nothing to the server and turn an absent reply into an empty or default value. With asking and
 * taking apart, a caller can have requests for several windows under way before it waits for the
 * first answer.
 */
#include "desktop/x11/x11_client_properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb_icccm.h>

namespace desktop::x11 {

namespace {

constexpr std::size_t kMaxTitleBytes = 255;

// The helpers' *_from_reply functions only point into the reply; they take
// it as mutable but do not change it.
xcb_get_property_reply_t* Mutable(const xcb_get_property_reply_t* reply) {
    return const_cast<xcb_get_property_reply_t*>(reply);
}

// xcb allocates replies with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

// Errors land here and are dropped: a window that has just gone is simply
// absent.
PropertyReply TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    return reply;
}

}  // namespace

// Keeps at most 255 bytes and stops at the first NUL among them, since a property value has a
// length but no guaranteed terminator. The five bytes "ab\0cd" give "ab".
std::string TitleFrom(const char* text, std::uint32_t length) {
    std::size_t kept = std::min<std::size_t>(length, kMaxTitleBytes);
    const void* nul = std::memchr(text, '\0', kept);
    if (nul) kept = std::size_t(static_cast<const char*>(nul) - text);
    return std::string(text, kept);
}

// Builds two parallel lists: popup[i] says whether atoms[i] is a popup kind. DecodePopupType
// relies on equal positions, so both must grow together.
WindowTypes StandardWindowTypes(const xcb_ewmh_connection_t& ewmh) {
    struct TypeName {
        xcb_atom_t atom;
        bool popup;
    };
    const TypeName names[] = {
        {ewmh._NET_WM_WINDOW_TYPE_DESKTOP, false},     {ewmh._NET_WM_WINDOW_TYPE_DOCK, false},
        {ewmh._NET_WM_WINDOW_TYPE_TOOLBAR, false},     {ewmh._NET_WM_WINDOW_TYPE_MENU, true},
        {ewmh._NET_WM_WINDOW_TYPE_UTILITY, false},     {ewmh._NET_WM_WINDOW_TYPE_SPLASH, false},
        {ewmh._NET_WM_WINDOW_TYPE_DIALOG, false},      {ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, true},
        {ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU, true},   {ewmh._NET_WM_WINDOW_TYPE_TOOLTIP, true},
        {ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION, true}, {ewmh._NET_WM_WINDOW_TYPE_COMBO, true},
        {ewmh._NET_WM_WINDOW_TYPE_DND, true},          {ewmh._NET_WM_WINDOW_TYPE_NORMAL, false},
    };
    WindowTypes types;
    for (const TypeName& name : names) {
        types.atoms.push_back(name.atom);
        types.popup.push_back(name.popup);
    }
    return types;
}

// nullopt means that the property is absent or not UTF-8 text, and makes Take fall back to
// WM_NAME. A title that is present but empty is a value and stops the fallback.
std::optional<std::string> DecodeNetWmName(const xcb_ewmh_connection_t& ewmh, const xcb_get_property_reply_t* reply) {
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (!reply || !xcb_ewmh_get_utf8_strings_from_reply(const_cast<xcb_ewmh_connection_t*>(&ewmh), &name, Mutable(reply)))
        return std::nullopt;
    return TitleFrom(name.strings, name.strings_len);
}

std::optional<std::string> DecodeWmName(const xcb_get_property_reply_t* reply) {
    // The server answers for a property that is not set with a valid reply of type None, so a
    // non-null reply alone proves nothing. The text's type is not looked at further: any 8-bit
    // value is taken byte for byte.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return std::nullopt;
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
    return TitleFrom(text, std::uint32_t(xcb_get_property_value_length(reply)));
}

// A client lists its types in order of preference, so the first atom known here decides and
// unknown ones are skipped. The list unknown, NORMAL, MENU gives false, because NORMAL is met
// before MENU.
bool DecodePopupType(const WindowTypes& types, const xcb_get_property_reply_t* reply) {
    xcb_ewmh_get_atoms_reply_t listed{};
    if (!reply || !xcb_ewmh_get_atoms_from_reply(&listed, Mutable(reply))) return false;
    for (std::uint32_t i = 0; i < listed.atoms_len; ++i) {
        auto known = std::find(types.atoms.begin(), types.atoms.end(), listed.atoms[i]);
        if (known != types.atoms.end()) return types.popup[std::size_t(known - types.atoms.begin())];
    }
    return false;
}

NetWmState DecodeNetWmState(const xcb_ewmh_connection_t& ewmh, const xcb_get_property_reply_t* reply) {
    xcb_ewmh_get_atoms_reply_t state{};
    if (!reply || !xcb_ewmh_get_atoms_from_reply(&state, Mutable(reply))) return {};
    auto has = [&state](xcb_atom_t atom) {
        return std::find(state.atoms, state.atoms + state.atoms_len, atom) != state.atoms + state.atoms_len;
    };
    // A window stretched in one direction only does not count as maximized.
    return {.maximized = has(ewmh._NET_WM_STATE_MAXIMIZED_VERT) && has(ewmh._NET_WM_STATE_MAXIMIZED_HORZ),
            .hidden = has(ewmh._NET_WM_STATE_HIDDEN)};
}

// 0 covers a missing property, an unusable one and a stored None alike.
xcb_window_t DecodeTransientFor(const xcb_get_property_reply_t* reply) {
    xcb_window_t owner = 0;
    if (!reply || !xcb_icccm_get_wm_transient_for_from_reply(&owner, Mutable(reply))) return 0;
    return owner;
}

// Serves both _GTK_FRAME_EXTENTS and _NET_FRAME_EXTENTS, which share one layout: four cardinals
// for left, right, top and bottom.
std::optional<FrameExtents> DecodeFrameExtents(const xcb_get_property_reply_t* reply) {
    xcb_ewmh_get_extents_reply_t extents{};
    if (!reply || !xcb_ewmh_get_frame_extents_from_reply(&extents, Mutable(reply))) return std::nullopt;
    // A width beyond any screen is no extent a frame can have.
    constexpr std::uint32_t kMaxExtent = 1u << 15;
    // The limit of 32768 also keeps the casts below in range: 0xFFFFFFFF is rejected here instead
    // of turning into -1.
    if (extents.left > kMaxExtent || extents.right > kMaxExtent || extents.top > kMaxExtent ||
        extents.bottom > kMaxExtent)
        return std::nullopt;
    return FrameExtents{std::int32_t(extents.left), std::int32_t(extents.right), std::int32_t(extents.top),
                        std::int32_t(extents.bottom)};
}

// Has three outcomes: nullopt when the property is not set, kNormalState when it is set but holds
// no 32-bit item, and otherwise its first item. Any items after the first are ignored.
std::optional<std::uint32_t> DecodeWmState(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    if (reply->format != 32 || xcb_get_property_value_length(reply) < 4) return kNormalState;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
}

X11ClientPropertyReader::X11ClientPropertyReader(xcb_connection_t* connection) : connection_(connection) {
    // The EWMH atoms come in one pipelined batch with WM_STATE and GTK's.
    xcb_intern_atom_cookie_t* ewmh_cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    auto ask = [this](const char* name) { return xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name); };
    auto take = [this](xcb_intern_atom_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, &error);
        std::free(error);
        // A failed request leaves None, which Reads refuses before it compares anything.
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    // Both requests go out before any reply is awaited; taking one here would cost another round
    // trip.
    const xcb_intern_atom_cookie_t wm_state_cookie = ask("WM_STATE");
    const xcb_intern_atom_cookie_t gtk_frame_extents_cookie = ask("_GTK_FRAME_EXTENTS");
    xcb_generic_error_t* error = nullptr;
    // This call also frees the cookie array, so it must not be used or freed afterwards.
    ready_ = xcb_ewmh_init_atoms_replies(&ewmh_, ewmh_cookies, &error) != 0;
    std::free(error);
    wm_state_ = take(wm_state_cookie);
    gtk_frame_extents_ = take(gtk_frame_extents_cookie);
    if (ready_) types_ = StandardWindowTypes(ewmh_);
}

X11ClientPropertyReader::~X11ClientPropertyReader() {
    // Releases what the initialisation allocated inside ewmh_; the connection itself stays open.
    if (ready_) xcb_ewmh_connection_wipe(&ewmh_);
}

// Tells whether a change of this property can alter what Take returns, so it has to be kept in
// step with the requests in Ask. None is refused first because gtk_frame_extents_ is None when its
// atom could not be interned, and would match.
bool X11ClientPropertyReader::Reads(xcb_atom_t property) const {
    if (property == XCB_ATOM_NONE) return false;
    return property == XCB_ATOM_WM_NAME || property == XCB_ATOM_WM_TRANSIENT_FOR ||
           property == gtk_frame_extents_ ||
           (ready_ && (property == ewmh_._NET_WM_NAME || property == ewmh_._NET_WM_STATE ||
                       property == ewmh_._NET_WM_WINDOW_TYPE || property == ewmh_._NET_FRAME_EXTENTS));
}

// The cookies share one type, so the compiler would not notice two of them swapped: their order
// must follow the members of Asked. Offset 0 and length 4 count 32-bit units, just enough for the
// four extents. Each result should go to Take once, or its replies stay held by xcb.
X11ClientPropertyReader::Asked X11ClientPropertyReader::Ask(xcb_window_t client) {
    return {xcb_ewmh_get_wm_name(&ewmh_, client), xcb_icccm_get_wm_name(connection_, client),
            xcb_ewmh_get_wm_window_type(&ewmh_, client), xcb_ewmh_get_wm_state(&ewmh_, client),
            xcb_icccm_get_wm_transient_for(connection_, client),
            xcb_get_property(connection_, 0, client, gtk_frame_extents_, XCB_ATOM_CARDINAL, 0, 4),
            xcb_ewmh_get_frame_extents(&ewmh_, client)};
}

ClientProperties X11ClientPropertyReader::Take(const Asked& asked) {
    // All replies are collected, even WM_NAME's when _NET_WM_NAME will win, because xcb keeps a
    // reply until it is fetched. The first wait may block for a round trip; the later answers
    // usually arrive with it.
    PropertyReply net_name = TakeProperty(connection_, asked.net_name);
    PropertyReply name = TakeProperty(connection_, asked.name);
    PropertyReply type = TakeProperty(connection_, asked.type);
    PropertyReply state = TakeProperty(connection_, asked.state);
    PropertyReply transient = TakeProperty(connection_, asked.transient);
    PropertyReply gtk_extents = TakeProperty(connection_, asked.gtk_extents);
    PropertyReply net_extents = TakeProperty(connection_, asked.net_extents);
    ClientProperties properties;
    std::optional<std::string> title = DecodeNetWmName(ewmh_, net_name.get());
    if (!title) title = DecodeWmName(name.get());
    properties.title = title.value_or("");
    properties.popup_type = DecodePopupType(types_, type.get());
    const NetWmState net_state = DecodeNetWmState(ewmh_, state.get());
    properties.maximized = net_state.maximized;
    properties.hidden = net_state.hidden;
    properties.transient_for = DecodeTransientFor(transient.get());
    properties.gtk_frame_extents = DecodeFrameExtents(gtk_extents.get());
    properties.net_frame_extents = DecodeFrameExtents(net_extents.get());
    return properties;
}

}  // namespace desktop::x11
