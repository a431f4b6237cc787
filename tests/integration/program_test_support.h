// Helpers of the program's integration tests: the cow's frames read from
// their pixel maps (to know which pixels of its window are opaque), the
// pointer and keyboard through xdotool, and a few direct X requests.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/integration/program_runner.h"

namespace program_test {

using namespace std::chrono_literals;
using Point = std::pair<int, int>;  // x, y

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Where a fall on the empty screen ends: Screen.Height - 2.
constexpr int kBottomY = kScreenHeight - 2;

// One frame as the program shows it: its size, the anchor point inside it
// and its opaque pixels (the background and the two markers are clear).
struct Frame {
    int width = 0, height = 0;
    int anchorX = 0, anchorY = 0;
    std::set<Point> opaque;  // window coordinates
};

// The trace's ticks, as the tests ask about them.
inline bool IsTick(const TraceLine& line) { return line.IsTick(); }
inline bool OnSurfaceAt(const TraceLine& line, int y) {
    return line.IsTick() && line.Int("place") == zscreenmate::mpOnSurface && line.Int("y") == y;
}
// Resting on the bottom of the screen.
inline bool AtBottom(const TraceLine& line) { return OnSurfaceAt(line, kBottomY); }
// The ticks among the lines from `from` on.
inline std::vector<TraceLine> TicksOf(const std::vector<TraceLine>& lines, std::size_t from = 0) {
    std::vector<TraceLine> ticks;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].IsTick()) ticks.push_back(lines[i]);
    return ticks;
}

// For failure messages: the places the cow went through from the `from`-th
// trace line on (each change of place or height once) and what the program
// said besides its trace.
inline std::string WhereTheCowWent(CowProcess& cow, std::size_t from = 0) {
    std::string story = "the cow's places from then on:";
    long long place = -1, y = -1;
    for (const TraceLine& tick : TicksOf(cow.Lines(), from)) {
        if (tick.Int("place") == place && tick.Int("y") == y) continue;
        place = tick.Int("place");
        y = tick.Int("y");
        story += " [tick " + std::to_string(tick.Int("tick")) + ": place " + std::to_string(place) + " at (" +
                 std::to_string(tick.Int("x")) + ", " + std::to_string(y) + ")]";
    }
    std::string said;
    std::istringstream output(cow.Stderr());
    for (std::string line; std::getline(output, line);)
        if (!ParseTraceLine(line)) said += line + "\n";
    return story + "\nit said:\n" + said;
}

// Waits until the cow rests on the bottom of the empty screen and its window
// is found (by `findWindow`, which waits itself): `bottom` gets the first
// tick there, `window` the window.
inline void WaitAtBottom(CowProcess& cow, std::optional<TraceLine>& bottom, unsigned long& window,
                         const std::function<unsigned long()>& findWindow) {
    bottom = cow.WaitFor(AtBottom, kStateDeadline);
    ASSERT_TRUE(bottom) << "the cow never rested on the bottom of the screen\n" << cow.Stderr();
    window = findWindow();
    ASSERT_NE(window, 0u) << "waited for the cow's window";
}

inline Frame LoadFrame(int id, bool mirrored) {
    std::ifstream file(std::string(QUORVEL_SOURCE_DIR) + "/app/resources/frames/frame_" + std::to_string(id) +
                       ".txt");
    if (!file) throw std::runtime_error("no pixel map for frame " + std::to_string(id));
    std::vector<std::string> rows;
    for (std::string row; std::getline(file, row);)
        if (!row.empty()) rows.push_back(row);
    Frame frame;
    frame.height = int(rows.size());
    frame.width = int(rows.at(0).size());
    // The side marker: the first black pixel of column 0; the bottom marker:
    // the first black pixel of the bottom row.
    int sideRow = frame.height, bottomColumn = frame.width;
    for (int y = 0; y < frame.height && sideRow == frame.height; ++y)
        if (rows[y][0] == '#') sideRow = y;
    for (int x = 0; x < frame.width && bottomColumn == frame.width; ++x)
        if (rows.back()[x] == '#') bottomColumn = x;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool marker = (x == 0 && y == sideRow) || (y == frame.height - 1 && x == bottomColumn);
            if (rows[y][x] == '.' || marker) continue;
            frame.opaque.insert({mirrored ? frame.width - 1 - x : x, y});
        }
    frame.anchorY = sideRow;
    frame.anchorX = mirrored ? frame.width - 1 - bottomColumn : bottomColumn;
    return frame;
}

inline Frame FrameOf(const TraceLine& tick) {
    return LoadFrame(int(tick.Int("frame")), tick.Int("mirrored") != 0);
}

// A point relative to the anchor that is opaque in every given frame, both
// ways round: pressing there hits the cow whichever of them is on show.
inline Point BodyOffset(const std::vector<int>& frames) {
    std::optional<std::set<Point>> common;
    for (int id : frames)
        for (bool mirrored : {false, true}) {
            Frame frame = LoadFrame(id, mirrored);
            std::set<Point> relative;
            for (auto [x, y] : frame.opaque) relative.insert({x - frame.anchorX, y - frame.anchorY});
            if (!common) {
                common = relative;
            } else {
                std::set<Point> both;
                for (const Point& p : *common)
                    if (relative.count(p)) both.insert(p);
                common = both;
            }
        }
    if (!common || common->empty()) throw std::runtime_error("the frames share no opaque pixel");
    // The common pixel nearest to a point in the middle of the body.
    Point best = *common->begin();
    auto distance = [](Point p) { return (p.first) * (p.first) + (p.second + 18) * (p.second + 18); };
    for (const Point& p : *common)
        if (distance(p) < distance(best)) best = p;
    return best;
}

// Runs xdotool with `arguments`; true when it succeeded.
inline bool Xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

inline bool Click(Point at, int button) {
    return Xdotool("mousemove --sync " + std::to_string(at.first) + " " + std::to_string(at.second) + " click " +
                   std::to_string(button));
}

// Polls `condition` until it holds or the time is up.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// A connection of the test itself to the display.
class TestDisplay {
public:
    TestDisplay() : display_(OpenDisplayPatiently()) {
        if (!display_) throw std::runtime_error("cannot open the X display");
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TestDisplay() { XCloseDisplay(display_); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    Display* get() const { return display_; }
    Window Root() const { return DefaultRootWindow(display_); }

    Atom AtomOf(const char* name) { return XInternAtom(display_, name, False); }

    // What a window manager sends when the user closes a window.
    void SendDeleteWindow(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = AtomOf("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(AtomOf("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    bool Viewable(Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // The pixels of a shape kind (ShapeBounding, ShapeInput) of `window`.
    std::set<Point> ShapePixels(Window window, int kind) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display_, window, kind, &count, &ordering);
        std::set<Point> pixels;
        for (int i = 0; i < count; ++i)
            for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
                for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x) pixels.insert({x, y});
        if (rects) XFree(rects);
        return pixels;
    }

    // Where the window takes the pointer: inside its bounding and its input
    // shape both (an unset input shape is the whole window).
    std::set<Point> InputPixels(Window window) {
        const std::set<Point> bounding = ShapePixels(window, ShapeBounding);
        const std::set<Point> input = ShapePixels(window, ShapeInput);
        std::set<Point> both;
        std::set_intersection(bounding.begin(), bounding.end(), input.begin(), input.end(),
                              std::inserter(both, both.end()));
        return both;
    }

    // The override-redirect windows shown on the root now, apart from `except`.
    // Whether the pointer lies on `window`, a child of the root, within its
    // shape: the server says which child holds the pointer.
    bool PointerOn(Window window) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        return XQueryPointer(display_, Root(), &root, &child, &rootX, &rootY, &x, &y, &mask) && child == window;
    }

    std::set<Window> ShownPopups(Window except) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::set<Window> popups;
        if (XQueryTree(display_, Root(), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (children[i] != except && XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.override_redirect && attributes.map_state == IsViewable)
                    popups.insert(children[i]);
            }
        }
        if (children) XFree(children);
        return popups;
    }

private:
    Display* display_;
};

// A window of the test covering the whole screen at the bottom of the stack,
// so that it lies behind everything else and catches the clicks that reach
// it. Covering the screen exactly, it is no surface for the cow.
class ClickCatcher {
public:
    explicit ClickCatcher(TestDisplay& display) : display_(display) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask;
        attributes.background_pixel = WhitePixel(display.get(), DefaultScreen(display.get()));
        window_ = XCreateWindow(display.get(), display.Root(), 0, 0, kScreenWidth, kScreenHeight, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
        XMapWindow(display.get(), window_);
        XLowerWindow(display.get(), window_);
        XSync(display.get(), False);
    }
    ~ClickCatcher() {
        XDestroyWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    ClickCatcher(const ClickCatcher&) = delete;
    ClickCatcher& operator=(const ClickCatcher&) = delete;

    // The root position of the next press that reached the window, waiting
    // up to `timeout` for it.
    std::optional<Point> NextPress(std::chrono::milliseconds timeout) {
        std::optional<Point> press;
        Eventually(
            [&] {
                XEvent event;
                if (!XCheckWindowEvent(display_.get(), window_, ButtonPressMask, &event)) return false;
                press = Point{event.xbutton.x_root, event.xbutton.y_root};
                return true;
            },
            timeout);
        return press;
    }

    // Drops every press that has reached the window: the server has handled
    // the fake input of every xdotool that has returned, and the round trip
    // brings its events in.
    void ForgetPresses() {
        XSync(display_.get(), False);
        XEvent event;
        while (XCheckWindowEvent(display_.get(), window_, ButtonPressMask, &event)) {
        }
    }

private:
    TestDisplay& display_;
    Window window_ = 0;
};

// Waits for a menu (a new override-redirect window) to appear after
// `open`, hands each of its windows to `whileOpen` if given, presses `key`
// in it and waits for it to go. On a failure Escape closes whatever menu
// may be open, so that it does not hold the pointer.
inline ::testing::AssertionResult InMenu(TestDisplay& display, unsigned long cowWindow,
                                         const std::function<bool()>& open, const std::string& key,
                                         const std::function<void(Window)>& whileOpen = {}) {
    const auto before = display.ShownPopups(cowWindow);
    if (!open()) return ::testing::AssertionFailure() << "xdotool failed";
    std::set<Window> menus;
    if (!Eventually(
            [&] {
                menus.clear();
                for (Window w : display.ShownPopups(cowWindow))
                    if (!before.count(w)) menus.insert(w);
                return !menus.empty();
            },
            kStateDeadline)) {
        Xdotool("key Escape");
        return ::testing::AssertionFailure()
               << "waited " << kStateDeadline.count() << " s for a menu (a new override-redirect window) to show";
    }
    if (whileOpen)
        for (Window menu : menus) whileOpen(menu);
    if (!Xdotool("key " + key)) return ::testing::AssertionFailure() << "xdotool key failed";
    if (!Eventually(
            [&] {
                return std::none_of(menus.begin(), menus.end(), [&](Window w) { return display.Viewable(w); });
            },
            kStateDeadline)) {
        Xdotool("key Escape");
        return ::testing::AssertionFailure()
               << "waited " << kStateDeadline.count() << " s for the menu to go after key " << key;
    }
    return ::testing::AssertionSuccess();
}

// Opens the cow's menu with a right click at the point `where` gives and
// chooses an item by its access key. The pointer leaves the cow first: a
// tooltip of the cow under the pointer would take the click.
inline ::testing::AssertionResult ChooseMenuItem(TestDisplay& display, unsigned long cowWindow,
                                                 const std::function<Point()>& where, const std::string& key) {
    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));
    return InMenu(
        display, cowWindow, [&] { return Click(where(), 3); }, key);
}

}  // namespace program_test
