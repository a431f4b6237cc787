// The X11 layer's scale and the drag's Escape, on the real program (Xvfb,
// with or without openbox), watched through its --trace lines and driven
// with xdotool against windows of another process (xfixture).
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/program_test_support.h"
#include "tests/integration/xfixture_client.h"

namespace {

using namespace program_test;

std::unique_ptr<CowProcess> StartCow(std::vector<std::string> args) {
    args.insert(args.begin(), "--trace");
    return CowProcess::Start(args);
}

bool OnSurface(const TraceLine& line) { return line.IsTick() && line.Int("place") == zscreenmate::mpOnSurface; }

// With --scale 2 the engine's pixels are 2 x 2 screen pixels: the trace's
// coordinates are the engine's, the windows' are the screen's.
TEST(ProgramScale, ScaledCowLandsExactlyOnAWindowsTopAndWalksOffItsEnd) {
    constexpr int kScale = 2;
    XFixtureClient fixture(XfixturePath());
    auto cow = StartCow({"--no-sound", "--speed", "2", "--scale", "2"});
    auto first = cow->WaitFor([](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    // It drops in over the middle half of the screen as the engine sees it:
    // the screen's size over the scale.
    const int x0 = int(first->Int("x"));
    EXPECT_GE(x0, kScreenWidth / kScale / 4);
    EXPECT_LT(x0, kScreenWidth / kScale / 4 + kScreenWidth / kScale / 2);

    // A shelf under the falling cow, its top on an even row, reaching past
    // the right side of the screen: there the cow walks off its end instead
    // of turning.
    const int shelfLeft = kScale * x0 - 150;
    fixture.Create("shelf " + std::to_string(shelfLeft) + " 400 " +
                   std::to_string(kScreenWidth + 100 - shelfLeft) + " 100");
    auto shelf = RootGeometry(fixture.TopLevel("shelf"));
    ASSERT_TRUE(shelf);
    ASSERT_EQ(shelf->y % kScale, 0);
    ASSERT_GT(shelf->x + shelf->width, kScreenWidth);

    auto landed = cow->WaitFor(OnSurface, kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    EXPECT_EQ(landed->Int("y") * kScale, shelf->y);
    EXPECT_EQ(landed->Int("x"), x0);

    // The window on the screen: twice the frame's size, its anchor row on
    // the shelf's top row. The trace and the window are read apart, so the
    // check waits for a moment when both show the same step.
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u);
    std::string last;
    const bool standsOnTop = Eventually(
        [&] {
            auto tick = cow->LastTick();
            auto rect = RootGeometry(window);
            if (!tick || !rect || tick->Int("place") != 4) return false;
            const Frame frame = FrameOf(*tick);
            last = "frame " + std::to_string(tick->Int("frame")) + " at x=" + std::to_string(tick->Int("x")) +
                   ", window " + std::to_string(rect->x) + "," + std::to_string(rect->y) + " " +
                   std::to_string(rect->width) + "x" + std::to_string(rect->height);
            return rect->width == kScale * frame.width && rect->height == kScale * frame.height &&
                   rect->y + kScale * frame.anchorY == shelf->y &&
                   rect->x + kScale * frame.anchorX == kScale * int(tick->Int("x"));
        },
        kStateDeadline);
    EXPECT_TRUE(standsOnTop) << "last seen: " << last;

    // Sooner or later it walks off at the screen's right side, where the
    // shelf goes on, and drops in from the top again.
    auto respawned = cow->WaitFor(
        [&](const TraceLine& l) { return l.IsTick() && l.Int("tick") > landed->Int("tick") && l.Int("y") <= 2; },
        kRandomWalkDeadline);
    ASSERT_TRUE(respawned) << "the cow never walked off the screen";
    std::optional<TraceLine> lastOnShelf;
    for (const auto& line : cow->Lines())
        if (line.IsTick() && line.Int("tick") < respawned->Int("tick")) lastOnShelf = line;
    ASSERT_TRUE(lastOnShelf);
    EXPECT_EQ(lastOnShelf->Int("y") * kScale, shelf->y);
    // Its last step was at the side of the screen as the user sees it: no
    // further out than a cow's width (81 of its pixels) past it.
    const int footX = kScale * int(lastOnShelf->Int("x"));
    EXPECT_GT(footX, kScreenWidth - kScale * 40) << "the last step before the new start";
    EXPECT_LE(footX, kScreenWidth + kScale * 81) << "the last step before the new start";
}

// Escape while the left button drags the cow puts its window back where the
// drag started, and the cow goes on from there, not from the release point.
TEST(ProgramDrag, EscapeCancelsTheDragAndPutsTheCowBack) {
    XFixtureClient fixture(XfixturePath());
    auto cow = StartCow({"--no-sound", "--speed", "20"});
    auto first = cow->WaitFor([](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    const int x0 = int(first->Int("x"));
    fixture.Create("shelf " + std::to_string(x0 - 300) + " 450 600 100");
    auto shelf = RootGeometry(fixture.TopLevel("shelf"));
    ASSERT_TRUE(shelf);
    auto landed = cow->WaitFor(OnSurface, kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u);

    // Press on an opaque pixel of the frame on show, near the body's middle,
    // and drag, while the program is stopped: on a loaded desktop the press
    // and the motion after it wait in the queue before the program handles
    // them, and the window must still follow the pointer from where it was
    // pressed. Stopped, the cow makes no step between the press and its
    // handling, so the window's place then is where the drag starts.
    ASSERT_EQ(kill(cow->Pid(), SIGSTOP), 0);
    auto tick = cow->LastTick();
    ASSERT_TRUE(tick);
    auto start = RootGeometry(window);
    ASSERT_TRUE(start);
    const Frame frame = FrameOf(*tick);
    Point body{-1, -1};
    long best = LONG_MAX;
    for (auto [x, y] : frame.opaque) {
        const long dx = x - frame.anchorX, dy = y - (frame.anchorY - 18);
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            body = {start->x + x, start->y + y};
        }
    }
    const int dx = 160, dy = -150;
    const bool pressed = Xdotool("mousemove --sync " + std::to_string(body.first) + " " +
                                 std::to_string(body.second) + " mousedown 1");
    for (int part = 1; pressed && part <= 4; ++part)
        Xdotool("mousemove --sync " + std::to_string(body.first + dx * part / 4) + " " +
                std::to_string(body.second + dy * part / 4));
    ASSERT_EQ(kill(cow->Pid(), SIGCONT), 0);
    ASSERT_TRUE(pressed);
    std::optional<WindowRect> reached;
    const bool followed = Eventually(
        [&] {
            reached = RootGeometry(window);
            return reached && reached->x - start->x == dx && reached->y - start->y == dy;
        },
        kStateDeadline);
    if (!followed) Xdotool("mouseup 1");
    ASSERT_TRUE(followed) << "the window did not follow the pointer; pressed at " << body.first << ","
                          << body.second << " with the window at " << start->x << "," << start->y
                          << "; the window is at "
                          << (reached ? std::to_string(reached->x) + "," + std::to_string(reached->y) : "no place");
    const std::size_t beforeEscape = cow->LineCount();

    ASSERT_TRUE(Xdotool("key Escape"));
    const bool back = Eventually(
        [&] {
            auto now = RootGeometry(window);
            return now && now->x == start->x && now->y == start->y;
        },
        kStateDeadline);
    Xdotool("mouseup 1");
    EXPECT_TRUE(back) << "the window did not go back where the drag started";

    // The cow goes on from where it was, on the shelf; the release where the
    // pointer is drops nothing.
    auto next = cow->WaitForFrom(
        beforeEscape, [](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Int("y"), shelf->y);
    EXPECT_LE(std::abs(next->Int("x") - tick->Int("x")), 12);
    EXPECT_NE(next->Int("place"), zscreenmate::mpFalling) << "the cow fell as if dropped";
    auto later = cow->WaitForFrom(
        cow->LineCount(), [](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Int("y"), shelf->y);
}

}  // namespace
