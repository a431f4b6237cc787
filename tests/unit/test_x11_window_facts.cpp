// What the X11 probe makes of a client's properties, without a server: the
// decoders of the properties that tell a window's frame and state, read
// from replies built here as the server would send them, and the visible
// frame, visibility and pop-up rule made from a top-level's record.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "desktop/x11/x11_client_properties.h"
#include "desktop/x11/x11_visible_frame.h"

namespace {

using namespace desktop::x11;
using desktop::TRect;

// The predefined X atoms end at 68, so these numbers cannot collide with XCB_ATOM_ATOM or
// XCB_ATOM_CARDINAL in the replies below. DecodeWmState gets the reply alone, without this atom to
// compare its type with.
constexpr xcb_atom_t kWmStateType = 300;  // WM_STATE as an atom of this server
constexpr xcb_atom_t kHidden = 301, kMaxVert = 302, kMaxHorz = 303, kAbove = 304;

// A GetProperty reply as xcb hands it over: the header, then the value.
class Reply {
public:
    // The value is given in 32-bit units whatever the format, and only value_len follows the
    // format: four longs are 16 bytes, counted as 4 items in format 32 and as 16 in format 8.
    // Format 0 is how a missing property is answered; it gets a length of 0, which also keeps the
    // division from dividing by zero.
    Reply(xcb_atom_t type, std::uint8_t format, std::vector<std::uint32_t> longs) {
        const std::size_t bytes = longs.size() * 4;
        // Counted in 32-bit words: the 32-byte header takes 8, so a reply with four longs takes
        // 12. This must come before Get(), since resizing may move the storage.
        storage_.resize(sizeof(xcb_get_property_reply_t) / 4 + longs.size());
        auto* reply = Get();
        std::memset(reply, 0, sizeof *reply);
        reply->response_type = XCB_GET_PROPERTY;
        reply->type = type;
        reply->format = format;
        reply->value_len = format ? std::uint32_t(bytes / (format / 8)) : 0;
        reply->length = std::uint32_t(longs.size());
        if (bytes != 0) std::memcpy(reply + 1, longs.data(), bytes);  // an empty vector has no data
    }
    // The pointer is worked out from the storage on each call, so a copied Reply points into its
    // own buffer. It holds until the Reply is destroyed or moved from.
    xcb_get_property_reply_t* Get() { return reinterpret_cast<xcb_get_property_reply_t*>(storage_.data()); }

private:
    // Elements of 32 bits keep the header and the longs behind it aligned.
    std::vector<std::uint32_t> storage_;
};

// The extents run left, right, top, bottom. Four zeros are a real answer, margins of nothing, and
// differ from nullopt, which says that there are no usable extents. One value out of range refuses
// the whole property.
TEST(FrameExtentsDecoder, ReadsFourCardinalsAndNothingElse) {
    const struct {
        const char* what;
        Reply reply;
        std::optional<FrameExtents> expected;
    } cases[] = {
        {"GTK 3's shadow", Reply(XCB_ATOM_CARDINAL, 32, {23, 23, 20, 26}), FrameExtents{23, 23, 20, 26}},
        {"a frame's borders", Reply(XCB_ATOM_CARDINAL, 32, {1, 1, 29, 1}), FrameExtents{1, 1, 29, 1}},
        {"all zero", Reply(XCB_ATOM_CARDINAL, 32, {0, 0, 0, 0}), FrameExtents{}},
        {"three values", Reply(XCB_ATOM_CARDINAL, 32, {1, 2, 3}), std::nullopt},
        {"another type", Reply(XCB_ATOM_ATOM, 32, {1, 2, 3, 4}), std::nullopt},
        {"8-bit units", Reply(XCB_ATOM_CARDINAL, 8, {1, 2, 3, 4}), std::nullopt},
        {"absent", Reply(XCB_ATOM_NONE, 0, {}), std::nullopt},
        {"wider than any screen", Reply(XCB_ATOM_CARDINAL, 32, {0xffffffffu, 0, 0, 0}), std::nullopt},
    };
    // Each case is copied because the table is const and Reply::Get() is not.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeFrameExtents(c.reply.Get()), c.expected);
    }
    EXPECT_EQ(DecodeFrameExtents(nullptr), std::nullopt) << "a window that could not be asked";
}

// The first long is the state. The type tells whether the property exists at all: with a type but
// no readable value the window still counts as managed and normal, while type NONE or no reply
// gives nullopt.
TEST(WmStateDecoder, ReadsTheStateNotOnlyThePresence) {
    const struct {
        const char* what;
        Reply reply;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"iconic", Reply(kWmStateType, 32, {kIconicState, 0}), kIconicState},
        {"normal", Reply(kWmStateType, 32, {kNormalState, 0}), kNormalState},
        {"withdrawn", Reply(kWmStateType, 32, {kWithdrawnState, 0}), kWithdrawnState},
        {"no state to read: still managed", Reply(kWmStateType, 8, {}), kNormalState},
        {"absent", Reply(XCB_ATOM_NONE, 0, {}), std::nullopt},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeWmState(c.reply.Get()), c.expected);
    }
    EXPECT_EQ(DecodeWmState(nullptr), std::nullopt);
}

TEST(NetWmStateDecoder, TellsHiddenAndMaximisedBothWays) {
    // Zeroed, so that only the three atoms set below have a number. kAbove is left out on purpose:
    // the decoder has to pass over a state it isn't asked about and still find kHidden after it.
    xcb_ewmh_connection_t ewmh{};
    ewmh._NET_WM_STATE_HIDDEN = kHidden;
    ewmh._NET_WM_STATE_MAXIMIZED_VERT = kMaxVert;
    ewmh._NET_WM_STATE_MAXIMIZED_HORZ = kMaxHorz;
    const struct {
        const char* what;
        Reply reply;
        // Maximised takes both the vertical and the horizontal atom, in either order and with
        // others between them; one alone leaves it false.
        NetWmState expected;
    } cases[] = {
        {"minimised", Reply(XCB_ATOM_ATOM, 32, {kAbove, kHidden}), {.hidden = true}},
        {"maximised", Reply(XCB_ATOM_ATOM, 32, {kMaxHorz, kMaxVert}), {.maximized = true}},
        {"maximised and minimised", Reply(XCB_ATOM_ATOM, 32, {kMaxVert, kHidden, kMaxHorz}), {true, true}},
        {"maximised one way only", Reply(XCB_ATOM_ATOM, 32, {kMaxVert}), {}},
        {"empty", Reply(XCB_ATOM_ATOM, 32, {}), {}},
        {"not atoms", Reply(XCB_ATOM_CARDINAL, 32, {kHidden}), {}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeNetWmState(ewmh, c.reply.Get()), c.expected);
    }
}

// A top-level at (100, 100), 400 x 300, its own client, mapped.
X11TopLevel Plain() {
    // The id and the client are the same, and wm_state stays unset, which is what the cases below
    // take for a window without a manager.
    X11TopLevel top;
    top.id = top.client = 7;
    top.x = top.y = 100;
    top.width = 400;
    top.height = 300;
    top.mapped = true;
    return top;
}

// A manager's frame at (90, 60), 420 x 350, with 10 invisible pixels on
// each side and a 30-pixel title bar: its client at (10, 40) inside it,
// 400 x 300.
X11TopLevel Framed() {
    // On the root the client lies at (90 + 10, 60 + 40) = (100, 100), the same place as Plain()'s,
    // so both give a client of {100, 100, 500, 400}. The wm_state set here marks the client as
    // managed.
    X11TopLevel top = Plain();
    top.client = 8;
    top.x = 90;
    top.y = 60;
    top.width = 420;
    top.height = 350;
    top.wm_state = kNormalState;
    top.client_area = ClientArea{10, 40, 400, 300};
    return top;
}

TEST(VisibleFrame, IsTheClientLessItsShadowOrPlusItsManagersFrame) {
    X11TopLevel bordered = Plain();
    bordered.border = 2;
    // GTK's margins are taken off the client: 100 + 23 and 100 + 20 for left and top, 500 - 23 and
    // 400 - 26 for right and bottom, which makes {123, 120, 477, 374}.
    X11TopLevel shadowed = Plain();
    shadowed.properties.gtk_frame_extents = FrameExtents{23, 23, 20, 26};
    X11TopLevel shadowed_in_frame = Framed();
    shadowed_in_frame.client_area = ClientArea{0, 0, 420, 350};
    shadowed_in_frame.properties.gtk_frame_extents = FrameExtents{12, 12, 12, 12};
    // The manager's margins are added around the client instead: its top moves from 100 up to 70,
    // and the 10 invisible pixels on each side stay out.
    X11TopLevel framed = Framed();
    framed.properties.net_frame_extents = FrameExtents{0, 0, 30, 0};
    X11TopLevel not_read_yet = framed;
    not_read_yet.client_area.reset();
    // The two properties disagree so that the result shows which was used: GTK's 10 taken off
    // gives {100, 70, 500, 400}, while the manager's 5 added would pass the top-level's edges.
    X11TopLevel both = Framed();
    both.client_area = ClientArea{0, 0, 420, 350};
    both.properties.gtk_frame_extents = FrameExtents{10, 10, 10, 10};
    both.properties.net_frame_extents = FrameExtents{5, 5, 5, 5};
    // Left would be 100 + 300 = 400 and right 500 - 300 = 200, an inverted rectangle, so the
    // margins are dropped.
    X11TopLevel too_wide = Plain();
    too_wide.properties.gtk_frame_extents = FrameExtents{300, 300, 0, 0};
    // Adding 50 around the client gives {50, 50, 550, 450}, which is cut to the top-level's own
    // {90, 60, 510, 410}.
    X11TopLevel beyond = Framed();
    beyond.properties.net_frame_extents = FrameExtents{50, 50, 50, 50};
    const struct {
        const char* what;
        X11TopLevel top;
        TRect expected;
    } cases[] = {
        {"no margins: the window with its border", bordered, {100, 100, 504, 404}},
        {"a program's shadow cut off", shadowed, {123, 120, 477, 374}},
        {"a program's shadow inside a manager's frame", shadowed_in_frame, {102, 72, 498, 398}},
        {"a manager's title bar, without its invisible borders", framed, {100, 70, 500, 400}},
        {"the client's place not read yet: the frame", not_read_yet, {90, 60, 510, 410}},
        {"a program's own frame before the manager's", both, {100, 70, 500, 400}},
        {"margins wider than the window: the window", too_wide, {100, 100, 500, 400}},
        {"never beyond the window", beyond, {90, 60, 510, 410}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VisibleFrame(c.top), c.expected);
    }
}

// Each window that isn't shown differs from the normal one in a single field, so each condition is
// proved to hide a window by itself. A missing wm_state must not hide one.
TEST(Shown, MappedAndNeitherIconicNorHidden) {
    X11TopLevel normal = Framed();
    X11TopLevel unmapped = Framed();
    unmapped.mapped = false;
    X11TopLevel iconic = Framed();
    iconic.wm_state = kIconicState;
    X11TopLevel hidden = Framed();
    hidden.properties.hidden = true;
    X11TopLevel unmanaged = Plain();
    const struct {
        const char* what;
        X11TopLevel top;
        bool shown;
    } cases[] = {
        {"a normal window", normal, true},    {"unmapped", unmapped, false},
        {"iconic but mapped", iconic, false}, {"hidden but mapped", hidden, false},
        {"with no manager", unmanaged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(c.top), c.shown);
    }
}

// Override-redirect alone doesn't decide: a wm_state on the client means a manager's own frame,
// not a menu. A pop-up type is enough by itself, even for a managed window without
// override-redirect.
TEST(IsPopup, OverrideRedirectWithoutAManagedClientOrAPopupType) {
    X11TopLevel menu = Plain();
    menu.override_redirect = true;
    X11TopLevel i3_frame = Framed();
    i3_frame.override_redirect = true;
    X11TopLevel typed = Framed();
    typed.properties.popup_type = true;
    const struct {
        const char* what;
        X11TopLevel top;
        bool popup;
    } cases[] = {
        {"an override-redirect menu", menu, true},
        {"an override-redirect frame around a managed client", i3_frame, false},
        {"a window typed as a pop-up", typed, true},
        {"a framed window", Framed(), false},
        {"a window with no manager", Plain(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsPopup(c.top), c.popup);
    }
}

}  // namespace
