// The X11 window probe against windows of another process (xfixture), on a
// real X server, with or without a window manager (run through with-x.sh).
#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/retry_with_backoff.h"
#include "desktop/types.h"
#include "desktop/x11/x11_window_probe.h"
#include "tests/integration/state_deadline.h"
#include "tests/integration/xfixture_client.h"
#include "tests/support/fake_compositor_window_source.h"

namespace {

using desktop::kNoWindow;
using desktop::TPoint;
using desktop::TRect;
using desktop::WindowHandle;

// A connection of the test's own; a busy server may turn one away for a
// moment, so it tries again, less often as time goes on, up to
// kStateDeadline.
xcb_connection_t* Connect() {
    xcb_connection_t* c = nullptr;
    desktop::RetryWithBackoffUntil(std::chrono::steady_clock::now() + kStateDeadline,
                                   std::chrono::milliseconds(20), std::chrono::milliseconds(1000), [&] {
                                       if (c) xcb_disconnect(c);
                                       c = xcb_connect(nullptr, nullptr);
                                       return !xcb_connection_has_error(c);
                                   });
    return c;
}

// Whether a window manager has announced itself on the root window.
bool WindowManagerRunning() {
    xcb_connection_t* c = Connect();
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        ADD_FAILURE() << "cannot connect to the display";
        return false;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    bool running = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* property =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        running = property && xcb_get_property_value_length(property) == 4;
        free(property);
    }
    free(atom);
    xcb_disconnect(c);
    return running;
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

class X11ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_ = std::make_unique<XFixtureClient>(XFIXTURE_PATH);
        probe_ = std::make_unique<desktop::x11::X11WindowProbe>(nullptr);
        with_wm_ = WindowManagerRunning();
    }

    void Ok(const std::string& command) { ASSERT_EQ(fixture_->Send(command), "ok") << command; }

    WindowHandle At(int x, int y) {
        probe_->BeginProbes();
        return probe_->WindowFromPoint(TPoint{x, y});
    }

    WindowHandle Top(const std::string& name) { return fixture_->TopLevel(name); }

    // What the probe and the server each say of the fixture's window `name`
    // and its top-level, for a failure's message.
    std::string Describe(const std::string& name) {
        const WindowHandle top = Top(name);
        TRect rect{};
        const bool known = probe_->GetWindowRect(top, rect);
        std::ostringstream out;
        out << name << ": top-level " << top << "; the probe: "
            << (known ? "at " + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + " to " +
                            std::to_string(rect.Right) + "," + std::to_string(rect.Bottom)
                      : std::string("no rectangle"))
            << ", " << (probe_->IsWindowVisible(top) ? "visible" : "not visible") << ", style " << std::hex
            << probe_->GetWindowStyle(top) << std::dec << "; the server: the client at "
            << fixture_->Send("geometry " + name);
        return out.str();
    }

    Geometry ClientGeometry(const std::string& name) {
        std::istringstream in(fixture_->Send("geometry " + name));
        Geometry g;
        in >> g.x >> g.y >> g.w >> g.h;
        return g;
    }

    // Under a window manager some changes (a frame going away) follow a
    // moment after the fixture's own request; polls the probe for them, up
    // to kStateDeadline.
    template <typename Condition>
    bool Eventually(Condition condition) {
        auto deadline = std::chrono::steady_clock::now() + kStateDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            probe_->BeginProbes();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<XFixtureClient> fixture_;
    std::unique_ptr<desktop::x11::X11WindowProbe> probe_;
    bool with_wm_ = false;
};

TEST_F(X11ProbeTest, FindsTheTopLevelWithItsRectangleTitleAndPlainStyle) {
    WindowHandle client_window = fixture_->Create("plain 200 150 300 200 title=Plain window");
    Geometry client = ClientGeometry("plain");
    WindowHandle top = Top("plain");

    EXPECT_EQ(At(client.x + 150, client.y + 100), top);
    TRect rect;
    ASSERT_TRUE(probe_->GetWindowRect(top, rect));
    if (with_wm_) {
        // The frame: the client inside it, the title bar above the client.
        EXPECT_NE(top, client_window) << "the handle names the frame, not the client";
        EXPECT_LE(rect.Left, client.x);
        EXPECT_LT(rect.Top, client.y);
        EXPECT_GE(rect.Right, client.x + client.w);
        EXPECT_GE(rect.Bottom, client.y + client.h);
        EXPECT_EQ(At(client.x + 150, rect.Top + 1), top) << "the title bar is part of the frame";
    } else {
        EXPECT_EQ(top, client_window);
        EXPECT_EQ(rect, (TRect{200, 150, 500, 350}));
    }
    EXPECT_EQ(probe_->GetWindowText(top), "Plain window");
    EXPECT_EQ(probe_->GetWindowStyle(top), 0u);
    EXPECT_TRUE(probe_->IsWindowVisible(top));
    EXPECT_EQ(probe_->GetParent(top), kNoWindow);
    EXPECT_EQ(At(client.x + 150, client.y + 250), kNoWindow) << "below it lies the bare desktop";

    xcb_connection_t* c = Connect();
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    EXPECT_EQ(probe_->ScreenWidth(), screen->width_in_pixels);
    EXPECT_EQ(probe_->ScreenHeight(), screen->height_in_pixels);
    xcb_disconnect(c);
}

TEST_F(X11ProbeTest, FollowsTitleChangesAndCutsLongTitlesAt255Bytes) {
    fixture_->Create("named 100 100 200 100 title=Before");
    WindowHandle top = Top("named");
    probe_->BeginProbes();
    EXPECT_EQ(probe_->GetWindowText(top), "Before");

    Ok("title named Quorvel");
    probe_->BeginProbes();
    EXPECT_EQ(probe_->GetWindowText(top), "Quorvel");

    Ok("title named Mucca è qui");
    probe_->BeginProbes();
    EXPECT_EQ(probe_->GetWindowText(top), "Mucca è qui") << "_NET_WM_NAME is UTF-8";

    std::string long_title(300, 'x');
    long_title.replace(250, 10, "0123456789");
    Ok("title named " + long_title);
    probe_->BeginProbes();
    EXPECT_EQ(probe_->GetWindowText(top), long_title.substr(0, 255));
}

TEST_F(X11ProbeTest, SeesThroughTheHoleOfAShapedWindow) {
    const WindowHandle back = fixture_->Create("back 100 100 400 300");
    // Override-redirect and shaped, as the cow's own window is.
    fixture_->Create("shaped 150 150 200 200 override hole=50,50,100,100");
    WindowHandle shaped = Top("shaped");
    // A window manager frames the window behind a moment after it shows,
    // and its frame takes the pointer over the client's part only then.
    EXPECT_TRUE(Eventually([&] {
        return (!with_wm_ || Top("back") != back) && probe_->WindowFromPoint(TPoint{250, 250}) == Top("back");
    })) << "waited for the hole to show the window behind; " << Describe("back");
    EXPECT_EQ(At(155, 155), shaped);
    EXPECT_EQ(At(345, 345), shaped);
    EXPECT_EQ(At(199, 250), shaped) << "the column just left of the hole";
    EXPECT_EQ(At(200, 250), Top("back")) << "the hole's first column; " << Describe("back");
}

// Another client's override-redirect window of 100 x 100 at (300, 300),
// shaped as a 50-pixel column that can be moved across it, as another
// mate's window changes its outline at every step.
class ColumnWindow {
public:
    ColumnWindow() : c_(Connect()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        id_ = xcb_generate_id(c_);
        const std::uint32_t override_redirect = 1;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, root, 300, 300, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
    }
    ~ColumnWindow() { xcb_disconnect(c_); }
    ColumnWindow(const ColumnWindow&) = delete;
    ColumnWindow& operator=(const ColumnWindow&) = delete;

    bool Connected() const { return !xcb_connection_has_error(c_); }
    WindowHandle Handle() const { return WindowHandle(id_); }
    // The column from x, as the bounding and the input shape; done when
    // this returns.
    void Reshape(std::int16_t x) {
        const xcb_rectangle_t column{x, 0, 50, 100};
        for (xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
            xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0, 1, &column);
        Sync();
    }
    // Shaped as the column from x, then mapped; the window.
    WindowHandle ShownFrom(std::int16_t x) {
        Reshape(x);
        xcb_map_window(c_, id_);
        Sync();
        return Handle();
    }
    void Destroy() {
        xcb_destroy_window(c_, id_);
        Sync();
    }

private:
    void Sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
};

// Another mate reshapes its window at every step. A new shape is read when a
// probe comes inside the window's rectangle, however many probe rounds went
// by without one; until then the window's place alone is kept current.
TEST_F(X11ProbeTest, SeesTheLatestShapeOfAWindowThatKeepsReshaping) {
    ColumnWindow column;
    ASSERT_TRUE(column.Connected());
    const WindowHandle window = column.ShownFrom(0);

    EXPECT_EQ(At(320, 350), window) << "the left column";
    EXPECT_NE(At(380, 350), window) << "right of the left column";

    column.Reshape(50);
    EXPECT_NE(At(320, 350), window) << "left of the right column";
    EXPECT_EQ(At(380, 350), window) << "the right column";

    // Rounds that do not come near the window, with a shape between each.
    for (std::int16_t x : {std::int16_t(0), std::int16_t(25), std::int16_t(10)}) {
        column.Reshape(x);
        EXPECT_EQ(At(600, 600), kNoWindow);
    }
    EXPECT_EQ(At(315, 350), window) << "the column from 10";
    EXPECT_NE(At(305, 350), window) << "left of the column from 10";
    EXPECT_NE(At(365, 350), window) << "right of the column from 10";

    column.Destroy();
}

// A cow's step does not wait for a window's new shape either: the shape
// read before serves until the answer has come, at a later round, and the
// probe never makes a round trip for it. A window that reshapes again
// while asked for, or goes, is taken as it is at the end.
TEST_F(X11ProbeTest, AsReportedANewShapeIsTakenAtALaterRoundWithoutWaiting) {
    ColumnWindow column;
    ASSERT_TRUE(column.Connected());
    const WindowHandle window = column.ShownFrom(0);
    ASSERT_EQ(At(320, 350), window) << "the left column, read with a round trip";
    probe_->SetFreshness(desktop::x11::Freshness::kArrived);
    const std::uint64_t before = probe_->RoundTrips();

    column.Reshape(50);
    EXPECT_TRUE(Eventually([&] { return probe_->WindowFromPoint(TPoint{380, 350}) == window; }))
        << "waited for the right column";
    EXPECT_NE(probe_->WindowFromPoint(TPoint{320, 350}), window) << "left of the right column";

    // Asked for again while the answer to the first is on its way: the
    // last shape wins.
    column.Reshape(0);
    probe_->BeginProbes();
    probe_->WindowFromPoint(TPoint{320, 350});
    column.Reshape(25);
    EXPECT_TRUE(Eventually([&] {
        return probe_->WindowFromPoint(TPoint{330, 350}) == window &&
               probe_->WindowFromPoint(TPoint{380, 350}) != window &&
               probe_->WindowFromPoint(TPoint{310, 350}) != window;
    })) << "waited for the column from 25";
    EXPECT_EQ(probe_->RoundTrips(), before) << "no round trip for a shape";

    column.Reshape(50);
    probe_->BeginProbes();
    probe_->WindowFromPoint(TPoint{380, 350});  // asked for, then the window goes
    column.Destroy();
    EXPECT_TRUE(Eventually([&] { return probe_->WindowFromPoint(TPoint{380, 350}) != window; }))
        << "waited for the window to go";
}

// A window that reshapes many times a second (another mate, at every step)
// is no longer listened to for its shape: its changes stop coming as events
// to every mate, and its shape is read when a probe comes inside it, the
// newest one each round, exactly or (as reported) a round later.
TEST_F(X11ProbeTest, AWindowThatKeepsReshapingIsReadWhenProbedInsteadOfFollowed) {
    ColumnWindow column;
    ASSERT_TRUE(column.Connected());
    const WindowHandle window = column.ShownFrom(0);
    ASSERT_EQ(At(320, 350), window);

    for (int i = 0; i < 40; ++i) column.Reshape(std::int16_t(i % 2 ? 0 : 50));
    At(600, 600);  // hears of the changes, and stops listening
    At(600, 600);  // a round trip after that: the server has stopped telling
    const std::uint64_t events = probe_->EventsRead();

    for (std::int16_t x : {std::int16_t(50), std::int16_t(0), std::int16_t(25), std::int16_t(50)}) {
        column.Reshape(x);
        EXPECT_EQ(At(300 + x + 5, 350), window) << "inside the column from " << x;
        EXPECT_NE(At(300 + (x + 50) % 100 + 5, 350), window) << "beside the column from " << x;
    }
    EXPECT_EQ(probe_->EventsRead(), events) << "the changes came as events";

    probe_->SetFreshness(desktop::x11::Freshness::kArrived);
    const std::uint64_t round_trips = probe_->RoundTrips();
    column.Reshape(0);
    EXPECT_TRUE(Eventually([&] {
        return probe_->WindowFromPoint(TPoint{320, 350}) == window &&
               probe_->WindowFromPoint(TPoint{380, 350}) != window;
    })) << "waited for the left column";
    EXPECT_EQ(probe_->RoundTrips(), round_trips) << "no round trip for a shape";
    column.Destroy();
}

// The process's own window, whose shape it gives the probe itself at every
// step: the server's word on each change would only repeat it, so it is not
// listened to until the shape is given back; then the window is read and
// followed again.
TEST_F(X11ProbeTest, AnOwnShapeIsNotHeardOfFromTheServerUntilItIsGivenBack) {
    ColumnWindow column;
    ASSERT_TRUE(column.Connected());
    const WindowHandle window = column.ShownFrom(0);
    ASSERT_EQ(At(320, 350), window);
    const desktop::Region left{{desktop::TRect{0, 0, 50, 100}}};
    probe_->SetOwnShape(window, &left);
    At(600, 600);  // a round trip: the server has heard we stopped listening
    const std::uint64_t events = probe_->EventsRead();

    for (std::int16_t x : {std::int16_t(50), std::int16_t(0), std::int16_t(50)}) {
        column.Reshape(x);
        const desktop::Region shape{{desktop::TRect{x, 0, x + 50, 100}}};
        probe_->SetOwnShape(window, &shape);
        EXPECT_EQ(At(300 + x + 5, 350), window) << "inside the column from " << x;
        EXPECT_NE(At(300 + (x + 50) % 100 + 5, 350), window) << "beside the column from " << x;
    }
    EXPECT_EQ(probe_->EventsRead(), events) << "the own shape's changes came as events";

    column.Reshape(0);
    probe_->SetOwnShape(window, nullptr);
    EXPECT_EQ(At(320, 350), window) << "read back from the server";
    column.Reshape(50);
    EXPECT_EQ(At(380, 350), window) << "followed again: the right column";
    EXPECT_NE(At(320, 350), window) << "followed again: left of the right column";
    column.Destroy();
}

TEST_F(X11ProbeTest, GivesTheOwnerOfATransientWindowAsItsTopLevel) {
    fixture_->Create("owner 100 100 300 200");
    fixture_->Create("dialog 500 100 200 100 transient=owner");

    probe_->BeginProbes();
    EXPECT_EQ(probe_->GetParent(Top("dialog")), Top("owner"));
    EXPECT_EQ(probe_->GetParent(Top("owner")), kNoWindow);
}

TEST_F(X11ProbeTest, OwnersThatLeadRoundInACircleEndTheClimb) {
    fixture_->Create("first 100 100 200 100");
    fixture_->Create("second 400 100 200 100 transient=first");
    fixture_->Create("third 100 400 200 100 transient=second");
    Ok("transient first second");

    probe_->BeginProbes();
    // The climb a caller makes: it has to come to an end.
    WindowHandle window = Top("third");
    int hops = 0;
    while (window != kNoWindow && hops < 10) {
        window = probe_->GetParent(window);
        ++hops;
    }
    EXPECT_EQ(window, kNoWindow);
    EXPECT_EQ(probe_->GetParent(Top("third")), Top("second")) << "an owner outside the circle stays";
}

struct StyleCase {
    const char* options;
    std::uint32_t style;
};

TEST_F(X11ProbeTest, DerivesStyleBitsFromStateTypeAndOverrideRedirect) {
    const StyleCase cases[] = {
        {"maximized", desktop::WS_MAXIMIZE},
        {"maximized_vert", 0},
        {"override", desktop::WS_POPUPWINDOW},
        {"type=menu", desktop::WS_POPUPWINDOW},
        {"type=dropdown_menu", desktop::WS_POPUPWINDOW},
        {"type=popup_menu", desktop::WS_POPUPWINDOW},
        {"type=tooltip", desktop::WS_POPUPWINDOW},
        {"type=notification", desktop::WS_POPUPWINDOW},
        {"type=combo", desktop::WS_POPUPWINDOW},
        {"type=dnd", desktop::WS_POPUPWINDOW},
        {"type=dialog", 0},
        {"type=normal", 0},
        {"type=utility", 0},
    };
    int n = 0;
    for (const StyleCase& c : cases) {
        std::string name = "styled" + std::to_string(n++);
        fixture_->Create(name + " 300 200 200 150 " + c.options);
        probe_->BeginProbes();
        EXPECT_EQ(probe_->GetWindowStyle(Top(name)), c.style) << c.options;
        Ok("destroy " + name);
    }
}

TEST_F(X11ProbeTest, UnmappedWindowsAreNotFound) {
    fixture_->Create("back 100 100 400 300");
    fixture_->Create("hidden 150 150 100 100 unmapped");
    fixture_->Create("front 300 200 150 150");
    WindowHandle back = Top("back");

    EXPECT_EQ(At(200, 200), back) << "a window never shown";
    EXPECT_EQ(At(350, 250), Top("front"));

    Ok("unmap front");
    EXPECT_EQ(At(350, 250), back);
    EXPECT_FALSE(probe_->IsWindowVisible(Top("front")));

    Ok("map front");
    Geometry front = ClientGeometry("front");
    EXPECT_EQ(At(front.x + 10, front.y + 10), Top("front"));
    EXPECT_TRUE(probe_->IsWindowVisible(Top("front")));
}

TEST_F(X11ProbeTest, FollowsRaiseAndLower) {
    fixture_->Create("a 100 100 300 200");
    fixture_->Create("b 200 150 300 200");
    const int x = 300, y = 250;  // inside both

    EXPECT_EQ(At(x, y), Top("b")) << "the later window lies on top";
    Ok("raise a");
    EXPECT_EQ(At(x, y), Top("a"));
    Ok("raise b");
    EXPECT_EQ(At(x, y), Top("b"));
    Ok("lower b");
    EXPECT_EQ(At(x, y), Top("a"));
}

TEST_F(X11ProbeTest, SeesAMoveAndAResizeMadeJustBeforeBeginProbes) {
    fixture_->Create("mover 100 100 200 100 override");
    WindowHandle mover = Top("mover");
    EXPECT_EQ(At(150, 150), mover);

    Ok("move mover 600 400");
    EXPECT_EQ(At(150, 150), kNoWindow);
    EXPECT_EQ(At(650, 450), mover);
    TRect rect;
    ASSERT_TRUE(probe_->GetWindowRect(mover, rect));
    EXPECT_EQ(rect, (TRect{600, 400, 800, 500}));

    Ok("resize mover 50 20");
    EXPECT_EQ(At(700, 450), kNoWindow);
    EXPECT_EQ(At(649, 419), mover);
}

// A cow's step takes the windows as the server last reported them: a move
// of another window is seen once its event has come, with no round trip;
// only a window the probe has never read costs one.
TEST_F(X11ProbeTest, AsReportedItFollowsMovesWithoutARoundTripAndReadsNewWindows) {
    fixture_->Create("mate 100 100 200 100 override hole=50,20,100,60");
    const WindowHandle mate = Top("mate");
    // Everything about the window read, its shape included.
    EXPECT_EQ(At(120, 120), mate);
    probe_->SetFreshness(desktop::x11::Freshness::kArrived);

    const std::uint64_t before = probe_->RoundTrips();
    Ok("move mate 500 400");
    EXPECT_TRUE(Eventually([&] { return probe_->WindowFromPoint(TPoint{520, 420}) == mate; }))
        << "waited for the probe to see the move";
    EXPECT_EQ(probe_->WindowFromPoint(TPoint{120, 120}), kNoWindow);
    EXPECT_EQ(probe_->WindowFromPoint(TPoint{600, 450}), kNoWindow) << "the hole moved with the window";
    EXPECT_EQ(probe_->RoundTrips(), before) << "a move is learnt from its event alone";

    fixture_->Create("newcomer 100 300 200 100 override");
    EXPECT_TRUE(Eventually([&] { return probe_->WindowFromPoint(TPoint{150, 350}) == Top("newcomer"); }))
        << "waited for the probe to see the new window";
    EXPECT_GT(probe_->RoundTrips(), before) << "a new window is read from the server";
}

// The process's own window is watched: when another client destroys it,
// the next probe round says so, once; a window that is not watched is not
// reported.
TEST_F(X11ProbeTest, AWatchedWindowDestroyedByAnotherClientIsReportedOnce) {
    probe_->SetFreshness(desktop::x11::Freshness::kArrived);
    std::vector<WindowHandle> reported;
    probe_->SetOnWatchedDestroyed([&](WindowHandle window) { reported.push_back(window); });
    fixture_->Create("watched 100 100 100 100 override");
    fixture_->Create("unwatched 300 100 100 100 override");
    const WindowHandle watched = Top("watched");
    probe_->WatchForDestruction(watched, true);
    EXPECT_TRUE(Eventually([&] { return probe_->WindowFromPoint(TPoint{150, 150}) == watched; }));

    Ok("destroy unwatched");
    Ok("destroy watched");
    EXPECT_TRUE(Eventually([&] { return !reported.empty(); })) << "waited for the destruction to be reported";
    for (int round = 0; round < 3; ++round) probe_->BeginProbes();
    EXPECT_EQ(reported, std::vector<WindowHandle>{watched});
}

TEST_F(X11ProbeTest, SeesAManagedWindowMoveWithItsFrame) {
    fixture_->Create("managed 100 100 200 100");
    WindowHandle top = Top("managed");
    TRect before;
    probe_->BeginProbes();
    ASSERT_TRUE(probe_->GetWindowRect(top, before));

    Ok("move managed 500 400");
    TRect after;
    probe_->BeginProbes();
    ASSERT_TRUE(probe_->GetWindowRect(top, after));
    Geometry client = ClientGeometry("managed");
    EXPECT_EQ(after.Right - after.Left, before.Right - before.Left);
    EXPECT_LE(after.Left, client.x);
    EXPECT_LE(after.Top, client.y);
    EXPECT_GE(after.Left, 400);
    EXPECT_EQ(At(client.x + 10, client.y + 10), top);
}

TEST_F(X11ProbeTest, AWindowThatIsGoneAnswersAsAbsent) {
    fixture_->Create("doomed 100 100 200 100");
    WindowHandle top = Top("doomed");
    EXPECT_EQ(At(150, 150), top);

    Ok("destroy doomed");
    EXPECT_TRUE(Eventually([&] {
        return probe_->WindowFromPoint(TPoint{150, 150}) == kNoWindow;
    })) << "waited for the probe to find no window at (150, 150) once the window was destroyed";
    TRect rect;
    EXPECT_FALSE(probe_->GetWindowRect(top, rect));
    EXPECT_EQ(probe_->GetWindowText(top), "");
    EXPECT_EQ(probe_->GetWindowStyle(top), 0u);
    EXPECT_FALSE(probe_->IsWindowVisible(top));
    EXPECT_EQ(probe_->GetParent(top), kNoWindow);
}

TEST_F(X11ProbeTest, SurvivesWindowsComingAndGoingWhileItProbes) {
    fixture_->SendOnly("churn 400 100 100 200 150");
    const TPoint points[] = {{150, 150}, {250, 200}, {120, 240}, {299, 120}, {600, 600}};
    int rounds = 0;
    std::string answer;
    while (!fixture_->TryReadLine(answer, 0)) {
        probe_->BeginProbes();
        for (TPoint point : points) {
            WindowHandle window = probe_->WindowFromPoint(point);
            for (int hops = 0; window != kNoWindow && hops < 8; ++hops) {
                TRect rect;
                probe_->GetWindowRect(window, rect);
                probe_->GetWindowText(window);
                probe_->GetWindowStyle(window);
                probe_->IsWindowVisible(window);
                window = probe_->GetParent(window);
            }
        }
        ++rounds;
    }
    EXPECT_EQ(answer, "ok");
    EXPECT_GT(rounds, 0);

    // Once the dust has settled the picture holds nothing of the churn...
    EXPECT_TRUE(Eventually([&] {
        for (TPoint point : points) {
            if (probe_->WindowFromPoint(point) != kNoWindow) return false;
        }
        return true;
    })) << "waited for the probe to find no window of the churn at the probed points";
    // ...and still follows the desktop.
    fixture_->Create("after 100 100 200 150");
    Geometry client = ClientGeometry("after");
    EXPECT_EQ(At(client.x + 20, client.y + 20), Top("after"));
}

// On a Wayland session the compositor's windows join the X ones. A source of
// the test's own plays the compositor; the X windows are the fixture's.
TEST_F(X11ProbeTest, MergesTheCompositorsWindowsWithTheXOnes) {
    WindowHandle client_window = fixture_->Create("xw 100 100 300 200 title=XWayland window");
    Geometry client = ClientGeometry("xw");
    const WindowHandle xw = Top("xw");
    TRect x_rect;
    At(client.x + 50, client.y + 50);
    ASSERT_TRUE(probe_->GetWindowRect(xw, x_rect));
    auto owned = std::make_unique<FakeCompositorWindowSource>();
    FakeCompositorWindowSource& compositor = *owned;
    probe_->UseCompositorWindows(std::move(owned));

    // The compositor lists the X window (with a title bar 20 pixels high of
    // its own drawing) and, above it, a native window that covers its right
    // part.
    const TRect xw_frame{client.x, client.y - 20, client.x + client.w, client.y + client.h};
    const TRect native_frame{client.x + 200, client.y + 50, client.x + 500, client.y + 250};
    desktop::x11::CompositorWindow listed_xw{1, xw_frame, "XWayland window", true, std::uint32_t(client_window)};
    desktop::x11::CompositorWindow native{2, native_frame, "Terminale", true, 0};
    compositor.Set({listed_xw, native});

    const WindowHandle on_native = At(client.x + 250, client.y + 100);
    EXPECT_GT(on_native, WindowHandle(0xffffffffu)) << "a native window's handle names no X window";
    TRect rect;
    ASSERT_TRUE(probe_->GetWindowRect(on_native, rect));
    EXPECT_EQ(rect, native_frame);
    EXPECT_EQ(probe_->GetWindowText(on_native), "Terminale");
    EXPECT_EQ(probe_->GetWindowStyle(on_native), 0u);
    EXPECT_TRUE(probe_->IsWindowVisible(on_native));
    EXPECT_EQ(probe_->GetParent(on_native), kNoWindow);

    EXPECT_EQ(At(client.x + 50, client.y + 50), xw) << "the X window the compositor lists is one window";
    EXPECT_EQ(At(client.x + 50, client.y - 10), xw) << "its title bar is the compositor's";
    ASSERT_TRUE(probe_->GetWindowRect(xw, rect));
    EXPECT_EQ(rect, xw_frame);
    EXPECT_EQ(probe_->GetWindowText(xw), "XWayland window");

    // Another cow (override-redirect) stands on the native window.
    WindowHandle cow = fixture_->Create("cow 400 300 40 40 override title=Quorvel");
    EXPECT_EQ(At(420, 320), cow);
    EXPECT_EQ(At(client.x + 250, client.y + 100), on_native) << "the native window keeps its handle";

    // The compositor switches the X window's workspace away: X still has it
    // mapped, the probe does not find it.
    listed_xw.shown = false;
    compositor.Set({listed_xw, native});
    EXPECT_EQ(At(client.x + 50, client.y + 50), kNoWindow);
    EXPECT_FALSE(probe_->IsWindowVisible(xw));

    // The native window closes.
    compositor.Set({listed_xw});
    EXPECT_EQ(At(client.x + 450, client.y + 100), kNoWindow);
    EXPECT_FALSE(probe_->GetWindowRect(on_native, rect)) << "a closed native window is gone";
    EXPECT_EQ(probe_->GetWindowText(on_native), "");

    // The compositor's socket is lost: the probe answers from X11 alone.
    compositor.SetLive(false);
    EXPECT_EQ(At(client.x + 50, client.y + 50), xw);
    EXPECT_TRUE(probe_->IsWindowVisible(xw));
    ASSERT_TRUE(probe_->GetWindowRect(xw, rect));
    EXPECT_EQ(rect, x_rect) << "the X rectangle again";
}

std::string Shown(const TRect& r) {
    return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
           std::to_string(r.Bottom) + ")";
}

// A program that draws its own frame (GTK's header bars) puts an invisible
// shadow around it and names its widths in _GTK_FRAME_EXTENTS: the window's
// rectangle is what is left, a point in the shadow finds the window behind,
// and a change of the margins is followed.
TEST_F(X11ProbeTest, AProgramsOwnShadowIsNotPartOfItsWindow) {
    fixture_->Create("behind 100 100 600 400");
    fixture_->Create("csd 200 150 300 200 gtk_extents=20,20,15,25");
    const WindowHandle top = Top("csd");
    const Geometry client = ClientGeometry("csd");
    const TRect seen{client.x + 20, client.y + 15, client.x + client.w - 20, client.y + client.h - 25};
    TRect rect;
    EXPECT_TRUE(Eventually([&] { return probe_->GetWindowRect(top, rect) && rect == seen; }))
        << "waited for the rectangle " << Shown(seen) << " without the shadow; it is " << Shown(rect);
    const WindowHandle behind = Top("behind");
    const int middle = client.x + client.w / 2;
    EXPECT_EQ(At(middle, seen.Top), top) << "the visible top row";
    EXPECT_EQ(At(seen.Left, seen.Top), top) << "the visible top row's left end";
    EXPECT_EQ(At(seen.Right - 1, seen.Top), top) << "the visible top row's right end";
    EXPECT_EQ(At(middle, seen.Top - 1), behind) << "the shadow above it";
    EXPECT_EQ(At(seen.Left - 1, client.y + 100), behind) << "the shadow left of it";
    EXPECT_EQ(At(seen.Right, client.y + 100), behind) << "the shadow right of it";
    EXPECT_EQ(At(middle, seen.Bottom), behind) << "the shadow below it";

    Ok("gtk_extents csd 10 10 5 10");
    const TRect changed{client.x + 10, client.y + 5, client.x + client.w - 10, client.y + client.h - 10};
    EXPECT_TRUE(Eventually([&] { return probe_->GetWindowRect(top, rect) && rect == changed; }))
        << "waited for the new margins to give " << Shown(changed) << "; the rectangle is " << Shown(rect);
    EXPECT_EQ(At(middle, changed.Top), top);
}

// A window manager's frame can be wider than what it draws (invisible
// resize borders); _NET_FRAME_EXTENTS tells the frame it draws around the
// client. With no manager the fixture plays one: a frame 10 pixels wider on
// every side than a 30-pixel title bar and 1-pixel borders around its
// client. Under openbox the frame is exactly the client and its extents.
TEST_F(X11ProbeTest, AManagersFrameIsTheClientAndItsFrameExtents) {
    fixture_->Create("behind 50 50 700 500");
    TRect seen;
    WindowHandle top = kNoWindow;
    if (!with_wm_) {
        fixture_->Create("framed 200 150 300 200 frame=1,1,30,1,10");
        top = Top("framed");
        seen = {210, 160, 490, 340};
    } else {
        fixture_->Create("framed 200 150 300 200");
        top = Top("framed");
        std::string extents;
        ASSERT_TRUE(Eventually([&] {
            extents = fixture_->Send("frame_extents framed");
            return extents != "none";
        })) << "waited for openbox to set _NET_FRAME_EXTENTS";
        std::istringstream in(extents);
        int l = 0, r = 0, t = 0, b = 0;
        in >> l >> r >> t >> b;
        const Geometry client = ClientGeometry("framed");
        seen = {client.x - l, client.y - t, client.x + client.w + r, client.y + client.h + b};
    }
    TRect rect;
    EXPECT_TRUE(Eventually([&] { return probe_->GetWindowRect(top, rect) && rect == seen; }))
        << "waited for the visible frame " << Shown(seen) << "; the rectangle is " << Shown(rect);
    const WindowHandle behind = Top("behind");
    const int middle = (seen.Left + seen.Right) / 2;
    EXPECT_EQ(At(middle, seen.Top), top) << "the title bar's top row";
    EXPECT_EQ(At(seen.Left, seen.Top), top);
    EXPECT_EQ(At(seen.Right - 1, seen.Top), top);
    EXPECT_EQ(At(middle, seen.Top - 1), behind) << "above the frame";
    EXPECT_EQ(At(seen.Left - 1, seen.Top + 50), behind) << "left of the frame";
    EXPECT_EQ(At(seen.Right, seen.Top + 50), behind) << "right of the frame";
}

// The probe's first look can come while a manager is still building a
// frame: the client is inside it but carries no WM_STATE yet, and the
// frame passes for its own client. Once the manager claims the client, the
// probe must find it (its extents give the visible frame), however late it
// looks inside the frame. The fixture plays the manager's part.
TEST_F(X11ProbeTest, FindsAClientClaimedAfterTheFirstLookInsideItsFrame) {
    const WindowHandle top = fixture_->Create("late 200 150 300 200 override frame=1,1,30,1,10 unclaimed");
    const TRect outer{200, 150, 500, 350}, seen{210, 160, 490, 340};
    TRect rect;
    probe_->BeginProbes();
    ASSERT_TRUE(probe_->GetWindowRect(top, rect));
    EXPECT_EQ(rect, outer) << "no client yet: the frame is all there is; the rectangle is " << Shown(rect);

    Ok("claim late iconic");
    EXPECT_TRUE(Eventually([&] { return At(300, 250) == kNoWindow; }))
        << "waited for the frame of an iconic client to be hidden";
    Ok("claim late normal");
    EXPECT_TRUE(Eventually([&] { return probe_->GetWindowRect(top, rect) && rect == seen; }))
        << "waited for the visible frame " << Shown(seen) << "; the rectangle is " << Shown(rect);
    EXPECT_EQ(At(300, 250), top);
}

// Some window managers keep minimised windows and those of other
// workspaces mapped, and say so in WM_STATE (IconicState) and
// _NET_WM_STATE (hidden): such a window is not shown, and a point on it
// finds the window behind. The fixture plays the manager's part.
TEST_F(X11ProbeTest, AWindowIconicOrHiddenButMappedIsNotShown) {
    fixture_->Create("ground 100 100 600 400");
    fixture_->Create("minimised 200 150 300 200");
    const WindowHandle top = Top("minimised");
    const Geometry client = ClientGeometry("minimised");
    const TPoint middle{client.x + 150, client.y + 100};
    ASSERT_TRUE(Eventually([&] { return probe_->WindowFromPoint(middle) == top; })) << "waited for the window";
    const struct {
        const char* hide;
        const char* show;
        const char* what;
    } ways[] = {
        {"wm_state minimised iconic", "wm_state minimised normal", "iconic in WM_STATE"},
        {"net_state minimised hidden", "net_state minimised shown", "_NET_WM_STATE_HIDDEN"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        Ok(way.hide);
        EXPECT_TRUE(Eventually([&] {
            return !probe_->IsWindowVisible(top) && probe_->WindowFromPoint(middle) == Top("ground");
        })) << "waited for the window to be hidden and the one behind it found";
        Ok(way.show);
        EXPECT_TRUE(Eventually([&] {
            return probe_->IsWindowVisible(top) && probe_->WindowFromPoint(middle) == top;
        })) << "waited for the window to be shown again";
    }
}

// i3 makes its frames override-redirect: one that holds a managed client
// (WM_STATE) is a frame to stand on, not a pop-up; an override-redirect
// window holding none still is one.
TEST_F(X11ProbeTest, AnOverrideRedirectFrameAroundAManagedClientIsNoPopup) {
    fixture_->Create("frame 200 150 300 200 override client");
    fixture_->Create("menu 600 150 100 100 override");
    const WindowHandle frame = Top("frame");
    const WindowHandle menu = Top("menu");
    EXPECT_TRUE(Eventually([&] {
        return probe_->WindowFromPoint(TPoint{250, 200}) == frame &&
               (probe_->GetWindowStyle(frame) & desktop::WS_POPUPWINDOW) == 0;
    })) << "waited for the frame to be found and not taken for a pop-up";
    EXPECT_TRUE(probe_->IsWindowVisible(frame));
    EXPECT_EQ(probe_->GetWindowStyle(menu) & desktop::WS_POPUPWINDOW, desktop::WS_POPUPWINDOW);
}

}  // namespace
