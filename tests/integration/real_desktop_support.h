// What the real-desktop tests need to know of a window the way its window
// manager and its program tell it: the frame the user sees, worked out from
// the client's geometry and the extents both announce, and the requests that
// move, minimise and send a window to another workspace.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "tests/integration/program_test_support.h"

namespace real_desktop {

using program_test::TestDisplay;

// The desktop with-desktop.sh has started: xfwm4, marco, mutter, kwin, i3.
inline std::string Desktop() {
    const char* name = std::getenv("QUORVEL_DESKTOP");
    return name ? name : "";
}
inline bool IsI3() { return Desktop() == "i3"; }
inline bool Composites() { return !Desktop().empty() && !IsI3(); }

// Four CARDINALs in the order left, right, top, bottom, as both
// _GTK_FRAME_EXTENTS and _NET_FRAME_EXTENTS give them; nullopt when unset.
inline std::optional<std::array<long, 4>> Extents(TestDisplay& display, Window window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display.get(), window, display.AtomOf(property), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::array<long, 4>> extents;
    if (type == XA_CARDINAL && format == 32 && count == 4) {
        const long* values = reinterpret_cast<const long*>(data);
        extents = std::array<long, 4>{values[0], values[1], values[2], values[3]};
    }
    if (data) XFree(data);
    return extents;
}

// The first CARDINAL of a property, or nullopt.
inline std::optional<long> Cardinal(TestDisplay& display, Window window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display.get(), window, display.AtomOf(property), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        format == 32 && count == 1)
        value = reinterpret_cast<const long*>(data)[0];
    if (data) XFree(data);
    return value;
}

// The window's WM_STATE state (1 Normal, 3 Iconic), or nullopt while the
// manager has not taken it on.
inline std::optional<long> WmState(TestDisplay& display, Window client) {
    return Cardinal(display, client, "WM_STATE");
}

inline bool HasNetWmState(TestDisplay& display, Window client, const char* state) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display.get(), client, display.AtomOf("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        format == 32) {
        const Atom wanted = display.AtomOf(state);
        for (unsigned long i = 0; i < count; ++i)
            if (reinterpret_cast<const Atom*>(data)[i] == wanted) found = true;
    }
    if (data) XFree(data);
    return found;
}

// The frame the user sees of the managed window holding `client`, and how
// it was worked out (for failure messages and the notes).
struct VisibleFrame {
    WindowRect rect;
    std::string how;
    int Right() const { return rect.x + rect.width; }  // one past the last column
};

// A program drawing its own frame announces the invisible margin around it
// in _GTK_FRAME_EXTENTS; a manager drawing the frame announces its visible
// part in _NET_FRAME_EXTENTS; with neither (i3), the frame window is what
// shows.
inline std::optional<VisibleFrame> VisibleFrameOf(TestDisplay& display, Window client) {
    const auto clientRect = RootGeometry(client);
    if (!clientRect) return std::nullopt;
    std::ostringstream how;
    how << "client " << clientRect->width << "x" << clientRect->height << "+" << clientRect->x << "+"
        << clientRect->y;
    VisibleFrame frame;
    frame.rect = *clientRect;
    const auto gtk = Extents(display, client, "_GTK_FRAME_EXTENTS");
    const auto net = Extents(display, client, "_NET_FRAME_EXTENTS");
    if (gtk && (*gtk)[0] + (*gtk)[1] + (*gtk)[2] + (*gtk)[3] > 0) {
        const auto [left, right, top, bottom] = *gtk;
        frame.rect = {int(clientRect->x + left), int(clientRect->y + top), int(clientRect->width - left - right),
                      int(clientRect->height - top - bottom)};
        how << " minus _GTK_FRAME_EXTENTS " << left << "," << right << "," << top << "," << bottom;
    } else if (net) {
        const auto [left, right, top, bottom] = *net;
        frame.rect = {int(clientRect->x - left), int(clientRect->y - top), int(clientRect->width + left + right),
                      int(clientRect->height + top + bottom)};
        how << " plus _NET_FRAME_EXTENTS " << left << "," << right << "," << top << "," << bottom;
    } else if (const auto outer = RootGeometry(TopLevelOf(client))) {
        frame.rect = *outer;
        how << " in its frame window (no extents)";
    }
    how << ": visible " << frame.rect.width << "x" << frame.rect.height << "+" << frame.rect.x << "+"
        << frame.rect.y;
    frame.how = how.str();
    return frame;
}

inline std::string Hex(Window window) {
    std::ostringstream text;
    text << "0x" << std::hex << window;
    return text.str();
}

inline bool RunCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Asks the manager, as a pager would (_NET_MOVERESIZE_WINDOW with static
// gravity: the client's own corner), to put the client at (x, y) and, when
// width is above 0, to give it that size.
inline void RequestClientAt(TestDisplay& display, Window client, int x, int y, int width, int height) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = display.AtomOf("_NET_MOVERESIZE_WINDOW");
    event.xclient.format = 32;
    const long staticGravity = 10, xAndY = (1 << 8) | (1 << 9), fromPager = 2L << 12;
    const long size = width > 0 ? (1 << 10) | (1 << 11) : 0;
    event.xclient.data.l[0] = staticGravity | xAndY | size | fromPager;
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    event.xclient.data.l[3] = width;
    event.xclient.data.l[4] = height;
    XSendEvent(display.get(), display.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display.get(), False);
}

// Puts the visible frame's top-left at (left, top) and, when width is above
// 0, makes the visible frame width x height; i3 is told through its IPC.
// Waits until the frame has moved and corrects once by what came of the
// request: the managers keep windows on the screen, and some read the
// request their own way.
inline std::optional<VisibleFrame> MoveVisibleFrameTo(TestDisplay& display, Window client, int left, int top,
                                                      int width = 0, int height = 0) {
    std::optional<VisibleFrame> now = VisibleFrameOf(display, client);
    for (int round = 0; round < 2 && now && (now->rect.x != left || now->rect.y != top); ++round) {
        const auto clientRect = RootGeometry(client);
        if (!clientRect) return std::nullopt;
        const WindowRect before = now->rect;
        if (IsI3()) {
            const std::string size =
                width > 0 ? ", resize set " + std::to_string(width) + " px " + std::to_string(height) + " px" : "";
            RunCommand("i3-msg '[id=" + std::to_string(client) + "] floating enable" + size + ", move position " +
                       std::to_string(left) + " px " + std::to_string(top) + " px'");
        } else {
            const int clientWidth = width > 0 ? width + clientRect->width - before.width : 0;
            const int clientHeight = width > 0 ? height + clientRect->height - before.height : 0;
            RequestClientAt(display, client, clientRect->x + left - before.x, clientRect->y + top - before.y,
                            clientWidth, clientHeight);
        }
        program_test::Eventually(
            [&] {
                now = VisibleFrameOf(display, client);
                return now && (now->rect.x != before.x || now->rect.y != before.y);
            },
            std::chrono::seconds(20));
    }
    return now;
}

}  // namespace real_desktop
