// The real program on an X display (Xvfb, with or without openbox), watched
// through its --trace lines and driven with xdotool, against windows of
// another process (xfixture). The cow's choice of actions is random, so the
// tests assert what must hold rather than exact sequences. The scenarios
// the Windows program shares are in program_scenarios.cpp, run here on this
// program (X11Program).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/integration/heard_sound.h"
#include "tests/integration/program_scenarios.h"
#include "tests/integration/program_test_support.h"
#include "tests/integration/xfixture_client.h"

namespace {

using namespace program_test;
using program_scenarios::ProgramClosing;
using program_scenarios::ProgramScenario;
using program_scenarios::ProgramSpeedMenu;

using Pred = std::function<bool(const TraceLine&)>;

std::unique_ptr<CowProcess> StartCow(std::vector<std::string> args,
                                     const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), "--trace");
    return CowProcess::Start(args, env);
}


// The next tick after everything read so far that satisfies `pred`.
std::optional<TraceLine> NextTick(CowProcess& cow, const Pred& pred, std::chrono::milliseconds timeout) {
    return cow.WaitForFrom(
        cow.LineCount(), [&](const TraceLine& l) { return l.IsTick() && pred(l); }, timeout);
}


Point Offset(Point anchor, Point by) { return {anchor.first + by.first, anchor.second + by.second}; }
Point AnchorOf(const TraceLine& tick) { return {int(tick.Int("x")), int(tick.Int("y"))}; }

// An on-screen opaque pixel of the frame on show for `tick`, near the body's
// middle: for a cow that moves slowly enough to be hit before its next step.
Point BodyOfFrameOnShow(const TraceLine& tick) {
    Frame frame = FrameOf(tick);
    const int left = int(tick.Int("x")) - frame.anchorX, top = int(tick.Int("y")) - frame.anchorY;
    Point best{-1, -1};
    long bestDistance = LONG_MAX;
    for (auto [x, y] : frame.opaque) {
        const int rootX = left + x, rootY = top + y;
        if (rootY < 0 || rootX < 0 || rootX >= kScreenWidth) continue;
        const long dx = x - frame.anchorX, dy = y - (frame.anchorY - 18);
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = {rootX, rootY};
        }
    }
    return best;
}

// Whether the cow's window stands where the frame on show at `tick` puts it.
bool WindowShows(unsigned long window, const TraceLine& tick) {
    const Frame frame = FrameOf(tick);
    auto geometry = RootGeometry(window);
    return geometry && geometry->x == tick.Int("x") - frame.anchorX &&
           geometry->y == tick.Int("y") - frame.anchorY && geometry->width == frame.width &&
           geometry->height == frame.height;
}

// A point on the cow's body as it stands now. The cow walks on the bottom
// of the screen, a step every 50 ms at the highest speeds, so the body is
// taken from the frame after a step and kept only when the window still
// shows that frame; otherwise the next step is tried. The caller moves the
// pointer there and presses in one xdotool command.
Point BodyOfCowNow(CowProcess& cow, unsigned long window) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto tick = NextTick(
            cow, [](const TraceLine&) { return true; }, kStateDeadline);
        if (!tick) break;
        const Point body = BodyOfFrameOnShow(*tick);
        if (body.first >= 0 && WindowShows(window, *tick)) return body;
    }
    ADD_FAILURE() << "the cow never stood still long enough to point at it";
    return {0, 0};
}

// The cow started with `args` once it rests on the bottom of the empty
// screen, its window in `window`; nullptr, the failure reported, when it
// never does.
std::unique_ptr<CowProcess> StartAtBottom(const std::vector<std::string>& args, unsigned long& window) {
    auto cow = StartCow(args);
    std::optional<TraceLine> bottom;
    WaitAtBottom(*cow, bottom, window, [&] { return cow->FindWindow(kStateDeadline); });
    if (::testing::Test::HasFatalFailure()) return nullptr;
    return cow;
}

// Drags with the left button from `from` by (dx, dy), waiting for the cow's
// window to follow before releasing. The window's place is taken once the
// cow has taken the press and stands still; the sideways tolerance allows
// for a step it took in the moment before.
::testing::AssertionResult DragCow(unsigned long cowWindow, Point from, int dx, int dy) {
    constexpr int kOneStep = 8;  // the longest step of the walk
    if (!Xdotool("mousemove --sync " + std::to_string(from.first) + " " + std::to_string(from.second) +
                 " mousedown 1"))
        return ::testing::AssertionFailure() << "xdotool failed";
    // The press stops the cow's clock. Before the cow has taken it, a step
    // may still change the frame and with it the window's place, so the
    // window's start is read once the cow has answered a sync request.
    if (!SyncWith(cowWindow)) {
        Xdotool("mouseup 1");
        return ::testing::AssertionFailure() << "waited for the cow to answer a sync request after the press";
    }
    auto start = RootGeometry(cowWindow);
    if (!start) {
        Xdotool("mouseup 1");
        return ::testing::AssertionFailure() << "no cow window";
    }
    for (int part = 1; part <= 4; ++part)
        Xdotool("mousemove --sync " + std::to_string(from.first + dx * part / 4) + " " +
                std::to_string(from.second + dy * part / 4));
    const bool followed = Eventually(
        [&] {
            auto now = RootGeometry(cowWindow);
            return now && std::abs(now->x - start->x - dx) <= kOneStep && now->y - start->y == dy;
        },
        kStateDeadline);
    Xdotool("mouseup 1");
    if (!followed)
        return ::testing::AssertionFailure()
               << "waited " << kStateDeadline.count() << " s for the window to follow the pointer by (" << dx
               << ", " << dy << ")";
    return ::testing::AssertionSuccess();
}


// --- the scenarios shared with the Windows program ---------------------------

// Windows of xfixture, another X client.
class FixtureWindows : public program_scenarios::OtherWindows {
public:
    std::optional<WindowRect> Open(const std::string& name, const WindowRect& at) override {
        fixture_.Create(name + " " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
                        std::to_string(at.width) + " " + std::to_string(at.height));
        // Under a window manager the cow stands on the frame around it.
        return RootGeometry(fixture_.TopLevel(name));
    }
    bool Close(const std::string& name) override { return fixture_.Send("destroy " + name) == "ok"; }

private:
    XFixtureClient fixture_{XfixturePath()};
};

class X11Program : public program_scenarios::ProgramUnderTest {
public:
    X11Program()
        : ProgramUnderTest("X11", {.landingSpeed = 3,
                                   .dragSpeed = 2,
                                   // The cow walks along the bottom: the press may
                                   // come just after a step, the longest of which
                                   // is 8 px.
                                   .dropTolerance = 8,
                                   // On the in-memory desktop the walk off
                                   // took 93 s at the most in 5000 runs.
                                   .walkOffDeadline = kRandomWalkDeadline,
                                   .closeSpeed = 2}) {}

    unsigned long CowWindow(CowProcess& cow) override { return cow.FindWindow(kStateDeadline); }
    std::unique_ptr<program_scenarios::OtherWindows> StartOtherWindows() override {
        return std::make_unique<FixtureWindows>();
    }

    // The cow walks along the bottom, so a press that comes just after a
    // step misses it and is tried again. It may step until the press is
    // taken: it goes on from the drop point after the release.
    ::testing::AssertionResult DragFeetTo(CowProcess& cow, unsigned long window, const TraceLine&, Point feet,
                                          std::size_t& goesOn) override {
        ::testing::AssertionResult dragged = ::testing::AssertionFailure() << "no drag tried";
        for (int attempt = 0; attempt < 5 && !dragged; ++attempt) {
            const Point body = BodyOfCowNow(cow, window);
            auto tick = cow.LastTick();
            if (!tick) return ::testing::AssertionFailure() << "no step of the cow";
            dragged = DragCow(window, body, feet.first - int(tick->Int("x")), feet.second - int(tick->Int("y")));
        }
        goesOn = cow.LineCount();
        return dragged;
    }

    // Chosen by the item's access key. A fast cow is waited for at the
    // bottom and pointed at between two of its steps; a slow one is pressed
    // right after a step, on the frame on show.
    std::optional<Point> PointOnCow(CowProcess& cow, unsigned long window) override {
        return BodyOfCowNow(cow, window);
    }

    ::testing::AssertionResult ChooseMenuItem(TestDisplay& display, CowProcess& cow, unsigned long window,
                                              program_scenarios::MenuItem item) override {
        using program_scenarios::MenuItem;
        const std::string key = item == MenuItem::Faster ? "a" : item == MenuItem::Slower ? "d" : "c";
        auto where = [&]() -> Point {
            const auto last = cow.LastTick();
            if (last && last->Int("speed") < 50) {
                if (!NextTick(cow, AtBottom, kStateDeadline)) return Point{0, 0};
                return BodyOfCowNow(cow, window);
            }
            auto tick = NextTick(
                cow, [](const TraceLine& l) { return l.Int("y") >= 4; }, kStateDeadline);
            return tick ? BodyOfFrameOnShow(*tick) : Point{0, 0};
        };
        return program_test::ChooseMenuItem(display, window, where, key);
    }

    ::testing::AssertionResult RequestClose(TestDisplay& display, unsigned long window) override {
        display.SendDeleteWindow(window);
        return ::testing::AssertionSuccess();
    }

    // Under a manager, the whole frame with its caption bar.
    ::testing::AssertionResult InfoBoxCentred(unsigned long box) override {
        const bool centred = Eventually(
            [&] {
                auto outer = RootGeometry(TopLevelOf(box));
                return outer && std::abs(2 * outer->x + outer->width - kScreenWidth) <= 1 &&
                       std::abs(2 * outer->y + outer->height - kScreenHeight) <= 1;
            },
            kStateDeadline);
        if (centred) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the box is not centred";
    }

    std::string InfoPictureDib() const override { return QUORVEL_INFO_PICTURE_DIB; }

    // The box holds the keyboard focus.
    bool PressEscapeIn(unsigned long) override { return Xdotool("key Escape"); }

protected:
    std::unique_ptr<CowProcess> Start(const std::vector<std::string>& args) override {
        return CowProcess::Start(args);
    }
};

X11Program* TheX11Program() {
    static X11Program program;
    return &program;
}

INSTANTIATE_TEST_SUITE_P(X11, ProgramScenario, ::testing::Values(TheX11Program()), program_scenarios::ProgramName);
INSTANTIATE_TEST_SUITE_P(X11, ProgramSpeedMenu,
                         ::testing::Values(program_scenarios::SpeedMenuCase{TheX11Program(),
                                                                            program_scenarios::SpeedFromDefault()},
                                           program_scenarios::SpeedMenuCase{TheX11Program(),
                                                                            program_scenarios::SpeedNearSlowest()}),
                         program_scenarios::SpeedMenuName);
INSTANTIATE_TEST_SUITE_P(X11, ProgramClosing, ::testing::ValuesIn(program_scenarios::EveryCloseCase(TheX11Program())),
                         program_scenarios::CloseName);
// ---------------------------------------------------------------------------

TEST(ProgramStart, FallsFromTopEdgeInMiddleHalfWithFallScript) {
    auto cow = StartCow({"--no-sound", "--speed", "5"});
    ASSERT_TRUE(cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("tick") >= 12; }, kStateDeadline))
        << cow->Stderr();
    const auto ticks = TicksOf(cow->Lines());
    const auto& first = ticks.front();
    // The first tick has applied one step of the fall to the point on the top
    // edge: Y 0 plus the script's DY of 2.
    EXPECT_EQ(first.Int("y"), 2);
    EXPECT_GE(first.Int("x"), kScreenWidth / 4);
    EXPECT_LT(first.Int("x"), kScreenWidth / 4 + kScreenWidth / 2);
    for (std::size_t i = 1; i < 12; ++i) {
        const auto& tick = ticks[i];
        SCOPED_TRACE("tick " + std::to_string(tick.Int("tick")));
        EXPECT_EQ(tick.Int("place"), zscreenmate::mpFalling);
        EXPECT_EQ(tick.Int("x"), first.Int("x"));
        // "3|12||2,4|12||2|1": frames 3 and 4 in turn, 12 delay units each,
        // DY 2 times (loop-backs div 2 + 1) as the fall speeds up.
        EXPECT_EQ(tick.Int("frame"), tick.Int("step") == 0 ? 3 : 4);
        EXPECT_EQ(tick.Int("interval"), 12 * 5);
        const long long dy = std::min(2 * (tick.Int("repeat") / 2 + 1), 42LL);
        EXPECT_EQ(tick.Int("y") - ticks[i - 1].Int("y"), dy);
    }
    // The window stands where the trace says: the anchor pixel of the frame on
    // show lies on the anchor point.
    unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    TestDisplay display;
    bool placed = Eventually(
        [&] {
            const std::size_t count = cow->LineCount();
            auto tick = cow->LastTick();
            auto geometry = RootGeometry(window);
            if (!tick || !geometry || cow->LineCount() != count) return false;
            Frame frame = FrameOf(*tick);
            return geometry->x == tick->Int("x") - frame.anchorX &&
                   geometry->y == tick->Int("y") - frame.anchorY && geometry->width == frame.width &&
                   geometry->height == frame.height;
        },
        kStateDeadline);
    EXPECT_TRUE(placed);
}

TEST(ProgramStart, WithoutDisplaySaysSoInOneLineAndFails) {
    for (const std::string& display : {kUnsetEnv, std::string(":87")}) {
        SCOPED_TRACE("DISPLAY=" + display);
        auto cow = CowProcess::Start({"--trace"}, {{"DISPLAY", display}});
        auto status = cow->WaitExit(kStateDeadline);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        const std::string output = cow->Stderr();
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find("display"), std::string::npos) << output;
        EXPECT_TRUE(cow->Lines().empty());
    }
}

// A program that draws its own frame puts an invisible shadow around it
// (_GTK_FRAME_EXTENTS, 23 pixels on top as GTK 3's): the cow lands on the
// visible top, not on the shadow's, and walks there to an end without
// falling, within the visible ends.
TEST(ProgramMovement, LandsOnTheVisibleTopOfAWindowWithAShadowAndWalksThere) {
    XFixtureClient fixture(XfixturePath());
    auto cow = StartCow({"--no-sound", "--speed", "3"});
    auto first = cow->WaitFor(IsTick, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    const int x0 = int(first->Int("x"));
    constexpr int kLeft = 20, kRight = 20, kTop = 23, kBottom = 26;
    fixture.Create("shadowed " + std::to_string(x0 - 90) + " 350 180 150 gtk_extents=" + std::to_string(kLeft) +
                   "," + std::to_string(kRight) + "," + std::to_string(kTop) + "," + std::to_string(kBottom));
    std::istringstream geometry(fixture.Send("geometry shadowed"));
    int cx = 0, cy = 0, cw = 0, ch = 0;
    ASSERT_TRUE(geometry >> cx >> cy >> cw >> ch);
    const int top = cy + kTop, left = cx + kLeft, right = cx + cw - kRight;

    auto landed =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                     kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    EXPECT_EQ(landed->Int("y"), top) << "landed on the shadow's top, not the window's";
    auto turned = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("tick") > landed->Int("tick") && l.Int("place") == zscreenmate::mpAtEdge;
        },
        kStateDeadline);
    ASSERT_TRUE(turned) << "never reached an end of the window";
    for (const auto& tick : TicksOf(cow->Lines()))
        if (tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= turned->Int("tick")) {
            EXPECT_NE(tick.Int("place"), zscreenmate::mpFalling) << "fell at tick " << tick.Int("tick");
            EXPECT_EQ(tick.Int("y"), top) << "tick " << tick.Int("tick");
            EXPECT_GE(tick.Int("x"), left) << "tick " << tick.Int("tick");
            EXPECT_LT(tick.Int("x"), right) << "tick " << tick.Int("tick");
        }
}

// On an empty screen the bottom row carries the cow like a window's top: it
// lands there once and walks along it, without falling again, until it
// leaves at a side and drops in from the top.
TEST(ProgramMovement, WalksAlongTheEmptyBottomOfTheScreen) {
    auto cow = StartCow({"--no-sound", "--speed", "1"});
    auto landed = cow->WaitFor(AtBottom, kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    // Sideways along the bottom row, or off a side and in again from the top.
    auto walked = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("tick") > landed->Int("tick") &&
                   (l.Int("y") <= 2 || std::abs(l.Int("x") - landed->Int("x")) >= 100);
        },
        kStateDeadline);
    ASSERT_TRUE(walked) << "the cow did not walk along the bottom";
    for (const auto& tick : TicksOf(cow->Lines())) {
        if (tick.Int("tick") <= landed->Int("tick") || tick.Int("tick") >= walked->Int("tick")) continue;
        SCOPED_TRACE("tick " + std::to_string(tick.Int("tick")));
        EXPECT_EQ(tick.Int("y"), kBottomY);
        EXPECT_NE(tick.Int("place"), zscreenmate::mpFalling) << "it fell again on the bottom";
    }
    if (walked->Int("y") <= 2) {
        // It left at a side: the last step on the bottom was at that side.
        const auto ticks = TicksOf(cow->Lines());
        auto at = std::find_if(ticks.begin(), ticks.end(),
                               [&](const TraceLine& l) { return l.Int("tick") == walked->Int("tick"); });
        ASSERT_NE(at, ticks.begin());
        const long long x = std::prev(at)->Int("x");
        EXPECT_TRUE(x < 40 || x > kScreenWidth - 40) << "started again from x " << x;
    }
}

TEST(ProgramDrag, RightOrMiddlePressMovesNothingWhileLeftDrags) {
    TestDisplay display;
    unsigned long window = 0;
    auto cow = StartAtBottom({"--no-sound", "--speed", "2"}, window);
    ASSERT_TRUE(cow);

    for (int button : {2, 3}) {
        SCOPED_TRACE("button " + std::to_string(button));
        ASSERT_TRUE(
            NextTick(*cow, AtBottom, kStateDeadline));  // walking on the bottom, not falling after a new start
        const std::size_t from = cow->LineCount();
        auto pressMoveRelease = [&] {
            const Point body = BodyOfCowNow(*cow, window);
            const std::string press = "mousemove --sync " + std::to_string(body.first) + " " +
                                      std::to_string(body.second) + " mousedown " + std::to_string(button);
            const std::string away =
                "mousemove --sync " + std::to_string(body.first - 150) + " " + std::to_string(body.second - 200);
            return Xdotool(press) && Xdotool(away) && Xdotool("mouseup " + std::to_string(button));
        };
        if (button == 3)
            ASSERT_TRUE(InMenu(display, window, pressMoveRelease, "Escape"));  // the release opens the menu
        else
            ASSERT_TRUE(pressMoveRelease());
        ASSERT_TRUE(NextTick(
            *cow, [](const TraceLine&) { return true; }, kStateDeadline));
        // Every step since goes on from the one before along the bottom (until
        // the cow walks off a side and starts again from the top), never up
        // with the pointer.
        const auto ticks = TicksOf(cow->Lines(), from);
        for (std::size_t i = 1; i < ticks.size() && ticks[i].Int("y") > 2; ++i) {
            SCOPED_TRACE("tick " + std::to_string(ticks[i].Int("tick")));
            EXPECT_EQ(ticks[i].Int("y"), kBottomY);
            EXPECT_LE(std::abs(ticks[i].Int("x") - ticks[i - 1].Int("x")), 8) << "more than one of its own steps";
        }
    }
    // The same motion with the left button does drag (sideways towards the
    // middle, wherever the walk has taken the cow).
    ::testing::AssertionResult dragged = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 5 && !dragged; ++attempt) {
        const Point body = BodyOfCowNow(*cow, window);
        dragged = DragCow(window, body, body.first < kScreenWidth / 2 ? 150 : -150, -200);
    }
    ASSERT_TRUE(dragged);
    auto moved = NextTick(
        *cow, [](const TraceLine&) { return true; }, kStateDeadline);
    ASSERT_TRUE(moved);
    EXPECT_LT(moved->Int("y"), kBottomY - 150);
    EXPECT_EQ(moved->Int("place"), zscreenmate::mpFalling);
}

TEST(ProgramShape, WindowIsCutToFrameAndClicksOnClearPixelsReachTheWindowBehind) {
    TestDisplay display;
    ClickCatcher catcher(display);
    unsigned long window = 0;
    auto cow = StartAtBottom({"--no-sound", "--speed", "10"}, window);
    ASSERT_TRUE(cow);

    // Between a tick and the next, the window comes to show the tick's frame:
    // its place, size, outline and input. The program writes a tick's trace
    // line before the window's new size and outline reach the server, so the
    // window is read until it shows the frame (a few reads at the most) or
    // the next tick comes; what was read last is then compared.
    bool compared = false;
    for (int attempt = 0; attempt < 20 && !compared; ++attempt) {
        auto tick = NextTick(
            *cow, [](const TraceLine& l) { return l.Int("frame") == 2; }, kStateDeadline);
        ASSERT_TRUE(tick);
        const std::size_t count = cow->LineCount();
        const Frame frame = FrameOf(*tick);
        std::optional<WindowRect> geometry;
        std::set<Point> bounding, input;
        auto shows_the_frame = [&] {
            return geometry && geometry->x == tick->Int("x") - frame.anchorX &&
                   geometry->y == tick->Int("y") - frame.anchorY && geometry->width == frame.width &&
                   geometry->height == frame.height && bounding == frame.opaque && input == frame.opaque;
        };
        for (int read = 0; read < 50; ++read) {
            geometry = RootGeometry(window);
            bounding = display.ShapePixels(window, ShapeBounding);
            input = display.InputPixels(window);
            if (shows_the_frame() || cow->LineCount() != count) break;
        }
        if (cow->LineCount() != count || !geometry) continue;
        compared = true;
        EXPECT_EQ(geometry->x, tick->Int("x") - frame.anchorX);
        EXPECT_EQ(geometry->y, tick->Int("y") - frame.anchorY);
        EXPECT_EQ(geometry->width, frame.width);
        EXPECT_EQ(geometry->height, frame.height);
        EXPECT_TRUE(bounding == frame.opaque) << "the window's outline differs from frame " << tick->Int("frame");
        EXPECT_TRUE(input == frame.opaque) << "the window takes input outside frame " << tick->Int("frame");
    }
    ASSERT_TRUE(compared) << "no quiet moment to read the shape";

    // A clear pixel inside the window (between the legs of the frame on show)
    // lets the click through; the body does not. The cow walks, so both clicks
    // are made between two of its steps, or tried again.
    bool clicked = false;
    for (int attempt = 0; attempt < 50 && !clicked; ++attempt) {
        auto tick = NextTick(
            *cow, [](const TraceLine&) { return true; }, kStateDeadline);
        ASSERT_TRUE(tick);
        const Point anchor = AnchorOf(*tick);
        const Frame frame = FrameOf(*tick);
        std::optional<Point> clear;
        for (int dy = -1; dy >= -30 && !clear; --dy)
            for (int dx = -30; dx <= 30 && !clear; ++dx) {
                const int x = dx + frame.anchorX, y = dy + frame.anchorY;
                if (x < 0 || x >= frame.width || y < 0 || frame.opaque.count({x, y})) continue;
                bool leftOpaque = false, rightOpaque = false;
                for (int c = 0; c < x; ++c) leftOpaque = leftOpaque || frame.opaque.count({c, y});
                for (int c = x + 1; c < frame.width; ++c) rightOpaque = rightOpaque || frame.opaque.count({c, y});
                if (leftOpaque && rightOpaque) clear = Offset(anchor, {dx, dy});
            }
        const Point body = BodyOfFrameOnShow(*tick);
        if (!clear || body.first < 0 || !WindowShows(window, *tick)) continue;
        ASSERT_TRUE(Click(body, 1));
        ASSERT_TRUE(Click(*clear, 1));
        if (!WindowShows(window, *tick)) {  // it stepped in between: forget what the clicks reached
            catcher.ForgetPresses();
            continue;
        }
        clicked = true;
        auto press = catcher.NextPress(kStateDeadline);
        ASSERT_TRUE(press) << "the click on a clear pixel did not reach the window behind";
        EXPECT_EQ(*press, *clear) << "the click on the body reached the window behind";
    }
    ASSERT_TRUE(clicked) << "the cow never stood still for two clicks";
}

// A cow on the bottom of the screen is right-clicked a few pixels above the
// screen's edge: its menu opens there whole, every item on the screen, and
// no further from the pointer than it must.
TEST(ProgramMenu, OpensWholeOnTheScreenForACowAtTheBottom) {
    TestDisplay display;
    unsigned long window = 0;
    auto cow = StartAtBottom({"--no-sound", "--speed", "10"}, window);
    ASSERT_TRUE(cow);
    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));  // no tooltip to take the click
    Point pointer{0, 0};
    std::vector<WindowRect> menus;
    ASSERT_TRUE(InMenu(
        display, window,
        [&] {
            if (!NextTick(*cow, AtBottom, kStateDeadline)) return false;
            pointer = BodyOfCowNow(*cow, window);
            return Click(pointer, 3);
        },
        "Escape",
        [&](Window menu) {
            if (auto geometry = RootGeometry(menu)) menus.push_back(*geometry);
        }));
    ASSERT_EQ(menus.size(), 1u);
    const WindowRect& menu = menus.front();
    SCOPED_TRACE("pointer at " + std::to_string(pointer.first) + "," + std::to_string(pointer.second));
    EXPECT_GT(pointer.second + menu.height, kScreenHeight) << "the pointer was not near enough to the bottom";
    // FLTK scrolls a menu whose selected item's lower edge, as it reckons
    // it, touches the screen's last row; that edge lies 1 px below the
    // menu, so the menu ends 2 px above the bottom to stay where it opened.
    EXPECT_EQ(menu.y + menu.height, kScreenHeight - 2) << "the menu ends off or too far short of the screen's bottom";
    EXPECT_GE(menu.x, 0);
    EXPECT_LE(menu.x + menu.width, kScreenWidth);
    EXPECT_LE(menu.x, pointer.first);
}

// The menu of a cow on the bottom of the screen, lifted to fit: the pointer
// rests on an item, then the item's lowest row, where the menu showed it when
// it opened, is clicked. The item is chosen: the menu stays where it opened
// while the pointer moves over it.
struct BottomMenuCase {
    int item;           // 0 faster, 1 slower, 2 close
    int speedAfter;     // for the speed items
};

class ProgramMenuAtTheBottom : public ::testing::TestWithParam<BottomMenuCase> {};

TEST_P(ProgramMenuAtTheBottom, AClickOnAnItemsLowestRowChoosesIt) {
    constexpr int kItems = 3;
    constexpr int kBorder = 2;  // FLTK's up box; item n starts at kBorder + 1 + n * item height
    const BottomMenuCase& param = GetParam();
    TestDisplay display;
    unsigned long window = 0;
    auto cow = StartAtBottom({"--no-sound", "--speed", "10"}, window);
    ASSERT_TRUE(cow);
    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));  // no tooltip to take the click

    const auto before = display.ShownPopups(window);
    ASSERT_TRUE(NextTick(*cow, AtBottom, kStateDeadline));
    const Point pointer = BodyOfCowNow(*cow, window);
    ASSERT_TRUE(Click(pointer, 3));
    Window menu = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            for (Window w : display.ShownPopups(window))
                if (!before.count(w)) menu = w;
            return menu != 0;
        },
        kStateDeadline))
        << "waited for the menu (a new override-redirect window) to show";
    const std::optional<WindowRect> opened = RootGeometry(menu);
    ASSERT_TRUE(opened);
    ASSERT_GT(pointer.second + opened->height, kScreenHeight) << "the pointer was not near enough to the bottom";

    const int itemHeight = (opened->height - 3) / kItems;
    const int itemTop = opened->y + kBorder + 1 + param.item * itemHeight;
    const int lowestRow = param.item == kItems - 1 ? opened->y + opened->height - 1 : itemTop + itemHeight - 1;
    const int middleX = opened->x + opened->width / 2;
    SCOPED_TRACE("menu at y " + std::to_string(opened->y) + ", height " + std::to_string(opened->height) +
                 "; lowest row of the item " + std::to_string(lowestRow));
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(middleX) + " " +
                        std::to_string(itemTop + itemHeight / 2)));
    ASSERT_TRUE(SyncWith(window)) << "waited for the cow to answer a sync request with the pointer on the item";
    const std::optional<WindowRect> rested = RootGeometry(menu);
    ASSERT_TRUE(rested) << "the menu closed under the resting pointer";
    EXPECT_EQ(rested->y, opened->y) << "the menu moved under the resting pointer";

    ASSERT_TRUE(Click({middleX, lowestRow}, 1));
    if (param.item == kItems - 1) {
        const unsigned long box = FindWindowByTitle("Zezurozadez", kStateDeadline);
        ASSERT_NE(box, 0u) << "waited for the information box after the click on \"Chiudi\"";
        display.SendDeleteWindow(box);
        auto status = cow->WaitExit(kStateDeadline);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_EQ(*status, 0);
    } else {
        ASSERT_TRUE(Eventually([&] { return !display.Viewable(menu); }, kStateDeadline))
            << "waited for the menu to close after the click";
        auto next = NextTick(
            *cow, [](const TraceLine&) { return true; }, kStateDeadline);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Int("speed"), param.speedAfter) << "the click did not choose the item";
    }
    if (display.Viewable(menu)) Xdotool("key Escape");
}

INSTANTIATE_TEST_SUITE_P(EveryItem, ProgramMenuAtTheBottom,
                         ::testing::Values(BottomMenuCase{0, 6}, BottomMenuCase{1, 14}, BottomMenuCase{2, 0}));

// The X server going away under a running cow: the program says so in its
// own words and ends with status 1. The test runs a server of its own to end
// (Xvfb writes its display number to standard output once it takes
// connections).
TEST(ProgramDisplay, ServerGoneEndsWithTheProgramsOwnMessageAndStatusOne) {
    auto server = CowProcess::StartCommand(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    std::string number;
    ASSERT_TRUE(Eventually(
        [&] {
            std::istringstream lines(server->Stderr());
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
            return !number.empty() || !server->Running();
        },
        kStateDeadline));
    ASSERT_FALSE(number.empty()) << "waited for Xvfb to name its display: " << server->Stderr();
    const std::string display = ":" + number;
    auto cow = StartCow({"--no-sound"}, {{"DISPLAY", display}});
    ASSERT_TRUE(cow->WaitFor(IsTick, kStateDeadline)) << "waited for the cow's first step on " << display << ": "
                                                      << cow->Stderr();
    server->Signal(SIGTERM);
    ASSERT_TRUE(server->WaitExit(kStateDeadline)) << "waited for Xvfb to end";
    const auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "waited for the program to end once its display had gone";
    EXPECT_EQ(*status, 1);
    const std::string said = cow->Stderr();
    EXPECT_NE(said.find("quorvel: the connection to the X display '" + display + "' was lost\n"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("X connection to"), std::string::npos) << "Xlib's own message came: " << said;
}

// Another client destroying the cow's window must not crash the program.
TEST(ProgramClose, WindowDestroyedByAnotherProgramEndsCleanly) {
    TestDisplay display;
    auto cow = StartCow({"--no-sound", "--speed", "2"});
    ASSERT_TRUE(cow->WaitFor([](const TraceLine& l) { return l.Has("tick"); }, kStateDeadline)) << cow->Stderr();
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    XDestroyWindow(display.get(), window);
    XFlush(display.get());
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr();
    EXPECT_NE(cow->Stderr().find("quorvel: another program destroyed the window"), std::string::npos);
}

// --- signals ----------------------------------------------------------------

TEST(ProgramSignals, TermAndIntEndAtOnceWithStatusZeroAndNoBox) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        auto cow = StartCow({"--no-sound", "--speed", "5"});
        ASSERT_TRUE(cow->WaitFor(IsTick, kStateDeadline)) << cow->Stderr();
        ASSERT_NE(cow->FindWindow(kStateDeadline), 0u) << "waited for the cow's window";
        cow->Signal(sig);
        // With the information box the program would wait for a click.
        auto status = cow->WaitExit(kStateDeadline);
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_EQ(*status, 0);
    }
}

// --- sound ------------------------------------------------------------------

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class ProgramSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("quorvel-sound-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        audioFile_ = (dir_ / "audio.raw").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the cow over a wide window (random actions happen only on a
    // surface) until it has shown the moo step, then ends it a moo's length
    // later. Returns false when no moo came in time.
    bool RunUntilMoo(std::vector<std::string> args) {
        XFixtureClient fixture(XfixturePath());
        fixture.Create("field 150 400 724 200");
        args.push_back("--speed");
        args.push_back("6");
        auto cow = StartCow(args, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audioFile_}});
        auto moo = cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("frame") == 104; },
                                kRandomWalkDeadline);
        if (!moo) return false;
        // 21269 samples at 8000 per second, and time for the device to pass
        // them on. The next moo step cannot come sooner than 825 delay units
        // (4.95 s at factor 6) after this one.
        std::this_thread::sleep_for(3500ms);
        cow->Signal(SIGTERM);
        auto status = cow->WaitExit(kStateDeadline);
        EXPECT_EQ(status, std::optional<int>(0));
        const auto ticks = TicksOf(cow->Lines());
        mooSteps_ =
            std::count_if(ticks.begin(), ticks.end(), [](const TraceLine& l) { return l.Int("frame") == 104; });
        return true;
    }

    std::filesystem::path dir_;
    std::string audioFile_;
    long mooSteps_ = 0;
};

TEST_F(ProgramSound, MooStepPlaysExactlyTheMooSamples) {
    const auto wav = ReadBytes(QUORVEL_MOO_WAV);
    // The data chunk starts at 58 (after a fact chunk); its odd size is
    // followed by a pad byte.
    ASSERT_GE(wav.size(), 58u + 21269u);
    const std::vector<std::uint8_t> moo(wav.begin() + 58, wav.begin() + 58 + 21269);

    ASSERT_TRUE(RunUntilMoo({})) << "no moo step within the time";
    ASSERT_EQ(mooSteps_, 1);
    const auto written = ReadBytes(audioFile_);
    // The device writes silence (128) while it has nothing to play: before the
    // moo is queued and after it has run out.
    auto found = std::search(written.begin(), written.end(), moo.begin(), moo.end());
    if (found == written.end()) {
        // SDL 3 (under sdl2-compat) converts to its device's format: the moo
        // as a listener hears it.
        const heard_sound::Verdict converted = heard_sound::HeardConverted(written, moo, 8000);
        EXPECT_TRUE(converted.Heard()) << "the " << written.size()
                                       << " bytes written hold neither the moo's samples nor the moo converted ("
                                       << converted.fault << ")";
        return;
    }
    auto silent = [](std::uint8_t b) { return b == 128; };
    EXPECT_TRUE(std::all_of(written.begin(), found, silent)) << "sound before the moo";
    EXPECT_TRUE(std::all_of(found + std::ptrdiff_t(moo.size()), written.end(), silent)) << "sound after the moo";
}

// With sound on and no session bus (no address, no user bus socket), the
// sound library would have libdbus start one through `dbus-launch
// --autolaunch`, a dbus-daemon that outlives the cow. The program runs under
// strace, which follows every process it starts and ends only when all of
// them have ended: no dbus-launch is tried, and nothing is left once the
// program has ended. (The machine may have no dbus-launch at all; strace
// still shows the attempt.)
TEST_F(ProgramSound, WithoutASessionBusNoneIsStartedAndNothingOutlivesTheProgram) {
    XFixtureClient fixture(XfixturePath());
    fixture.Create("field 150 400 724 200");
    const std::string log = (dir_ / "strace.log").string();
    auto traced = CowProcess::StartCommand(
        {"/usr/bin/strace", "-f", "-qq", "-e", "trace=execve", "-o", log, QuorvelPath(), "--trace", "--speed", "6"},
        {{"SDL_AUDIODRIVER", "disk"},
         {"SDL_DISKAUDIOFILE", audioFile_},
         {"DBUS_SESSION_BUS_ADDRESS", kUnsetEnv},
         {"XDG_RUNTIME_DIR", kUnsetEnv},
         // LeakSanitizer cannot run under ptrace and would fail the exit.
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_TRUE(traced->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("frame") == 104; },
                                kRandomWalkDeadline))
        << "no moo step within the time: " << traced->HowItEnded() << "\n" << traced->Stderr().substr(0, 2000);
    std::error_code error;
    ASSERT_TRUE(Eventually([&] { return std::filesystem::file_size(audioFile_, error) > 0; }, kStateDeadline))
        << "waited for the sound to start";
    // The program is the first process in strace's log.
    pid_t program = 0;
    {
        std::ifstream in(log);
        in >> program;
    }
    ASSERT_GT(program, 0) << "no process in " << log;
    ASSERT_EQ(kill(program, SIGTERM), 0);
    const auto status = traced->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "a process the program started outlived it";
    EXPECT_EQ(*status, 0);
    std::ifstream in(log);
    const std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(calls.find("dbus-launch"), std::string::npos) << "a session bus was started:\n" << calls;
}

TEST_F(ProgramSound, NoSoundWritesNothing) {
    ASSERT_TRUE(RunUntilMoo({"--no-sound"})) << "no moo step within the time";
    std::error_code error;
    const auto size = std::filesystem::file_size(audioFile_, error);
    EXPECT_TRUE(error || size == 0) << size << " bytes written";
}

}  // namespace
