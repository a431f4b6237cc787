// The real program on a screen of two monitors side by side, of which RandR
// reports the left one (run through with-x.sh and with-two-monitors.sh: a
// 1280x480 root, the cow's screen the left 640x480). The cow lives on that
// monitor: it drops in over its middle and walks off at its right side,
// while a window across both monitors is one surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/program_test_support.h"
#include "tests/integration/xfixture_client.h"

namespace {

using namespace program_test;

constexpr int kMonitorWidth = 640;
constexpr int kRootWidth = 1280;

TEST(ProgramTwoMonitors, TheCowLivesOnTheReportedMonitorAndWalksOffAtItsSide) {
    XFixtureClient fixture(XfixturePath());
    // A shelf from inside the left monitor across the other one, under
    // wherever the cow drops in: the cow turns at its left end and can leave
    // only at the right.
    fixture.Create("shelf 100 300 " + std::to_string(kRootWidth - 100) + " 100");
    auto shelf = RootGeometry(fixture.TopLevel("shelf"));
    ASSERT_TRUE(shelf);
    // It reaches well onto the other monitor (a window manager may add its
    // frame's borders or move it a little).
    ASSERT_LE(shelf->x, kMonitorWidth / 4 - 50);
    ASSERT_GE(shelf->x + shelf->width, kMonitorWidth + 200) << "the screen is not two monitors wide";

    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "1"});
    auto first = cow->WaitFor([](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    // The middle half of the monitor, not of the whole root.
    EXPECT_GE(first->Int("x"), kMonitorWidth / 4);
    EXPECT_LT(first->Int("x"), kMonitorWidth / 4 + kMonitorWidth / 2);

    auto landed =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                     kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    EXPECT_EQ(landed->Int("y"), shelf->y);

    // The shelf goes on onto the other monitor, but the cow's screen ends at
    // the monitor's right side: it walks off there and drops in again.
    auto respawned = cow->WaitFor(
        [&](const TraceLine& l) { return l.IsTick() && l.Int("tick") > landed->Int("tick") && l.Int("y") <= 2; },
        kRandomWalkDeadline);
    ASSERT_TRUE(respawned) << "the cow never walked off its monitor";
    std::optional<TraceLine> lastOnShelf;
    for (const auto& line : cow->Lines())
        if (line.IsTick() && line.Int("tick") < respawned->Int("tick")) lastOnShelf = line;
    ASSERT_TRUE(lastOnShelf);
    EXPECT_EQ(lastOnShelf->Int("y"), shelf->y);
    // No further out than a cow's width (81 pixels) past the monitor's side.
    EXPECT_GT(lastOnShelf->Int("x"), kMonitorWidth - 40);
    EXPECT_LE(lastOnShelf->Int("x"), kMonitorWidth + 81);
}

// The monitor grows to 1024x768 while the cow runs (xrandr -s, which
// Xephyr follows): from then on the cow's screen is the larger one, without
// a restart.
TEST(ProgramTwoMonitors, FollowsTheMonitorGrowingWhileItRuns) {
    constexpr int kGrownWidth = 1024;
    XFixtureClient fixture(XfixturePath());
    fixture.Create("shelf 100 300 " + std::to_string(kRootWidth - 100) + " 100");
    auto shelf = RootGeometry(fixture.TopLevel("shelf"));
    ASSERT_TRUE(shelf);
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "1"});
    auto first = cow->WaitFor([](const TraceLine& l) { return l.IsTick(); }, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    ASSERT_EQ(std::system("xrandr -s 1024x768 2>/dev/null"), 0) << "xrandr could not resize the screen";

    auto landed =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                     kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    // The grown monitor's side is two to four times as far from where the
    // cow lands as the first monitor's, and the walk there a random one: it
    // took longer than the usual wait once on a loaded machine.
    auto respawned = cow->WaitFor(
        [&](const TraceLine& l) { return l.IsTick() && l.Int("tick") > landed->Int("tick") && l.Int("y") <= 2; },
        2 * kRandomWalkDeadline);
    ASSERT_TRUE(respawned) << "the cow never walked off its monitor";
    std::optional<TraceLine> lastOnShelf;
    for (const auto& line : cow->Lines())
        if (line.IsTick() && line.Int("tick") < respawned->Int("tick")) lastOnShelf = line;
    ASSERT_TRUE(lastOnShelf);
    EXPECT_GT(lastOnShelf->Int("x"), kGrownWidth - 40) << "walked off where the old monitor ended";
    EXPECT_LE(lastOnShelf->Int("x"), kGrownWidth + 81);
}

}  // namespace
