// The scenarios both Wayland desktops must pass (see
// native_desktop_scenarios.h): the cow lands on a native window and walks
// there, falls when it closes or is minimised, meets another cow there, and
// falls within 2 s of the close once the desktop's helper has gone.
#include "tests/integration/native_desktop_scenarios.h"

#include <signal.h>

#include <vector>

#include "tests/integration/meeting_checks.h"
#include "tests/integration/native_window_checks.h"
#include "tests/integration/program_test_support.h"

namespace native_desktop {

using namespace program_test;
using namespace native_window_checks;
using zscreenmate::mpAtEdge;
using zscreenmate::mpFalling;
using zscreenmate::mpOnSurface;

bool Landed(const TraceLine& line) { return OnSurfaceAt(line, kShelf.y); }

std::string DesktopName(const ::testing::TestParamInfo<DesktopSession*>& info) { return info.param->Name(); }

namespace {

const std::vector<std::string> kCowArgs = {"--trace", "--no-sound", "--speed", "3"};

bool IsPlace(const TraceLine& line, int place) { return line.IsTick() && line.Int("place") == place; }

WindowRect InRoot(const WindowRect& r, int factor) {
    return {r.x * factor, r.y * factor, r.width * factor, r.height * factor};
}

}  // namespace

std::unique_ptr<NativeShelf> NativeDesktop::PlacedShelf() {
    auto shelf = Session().OpenShelf(kShelf);
    if (shelf->WaitPlaced()) return shelf;
    ADD_FAILURE() << "the native window never came to its place: " << Session().Describe();
    return nullptr;
}

std::unique_ptr<CowProcess> NativeDesktop::CowOnShelf(const std::vector<std::string>& args) {
    auto cow = CowFallingOnto(kShelf, args);
    if (!cow) return nullptr;
    if (cow->WaitFor(Landed, kStateDeadline)) return cow;
    ADD_FAILURE() << "the cow never landed on the native window:\n" << cow->Stderr();
    return nullptr;
}

TEST_P(NativeDesktop, LandsOnANativeWindowWalksToItsEndAndFallsWhenItCloses) {
    auto shelf = PlacedShelf();
    ASSERT_TRUE(shelf);
    const int factor = Session().RootPixelsPerLayoutPixel();
    const WindowRect top = InRoot(kShelf, factor);
    const int bottom = kScreenHeight * factor - 2;
    auto cow = CowFallingOnto(top, kCowArgs);
    ASSERT_TRUE(cow);

    auto landed = cow->WaitFor([](const TraceLine& l) { return IsPlace(l, mpOnSurface); }, kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    EXPECT_EQ(landed->Int("y"), top.y) << "landed elsewhere than on the native window's top edge:\n"
                                       << cow->Stderr();

    auto edge = cow->WaitFor([](const TraceLine& l) { return IsPlace(l, mpAtEdge); }, kStateDeadline);
    ASSERT_TRUE(edge) << "never reached the end of the native window";
    EXPECT_EQ(edge->Int("y"), top.y);
    for (const auto& tick : TicksOf(cow->Lines()))
        if (tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= edge->Int("tick")) {
            EXPECT_EQ(tick.Int("y"), top.y) << "tick " << tick.Int("tick");
            EXPECT_GE(tick.Int("x"), top.x);
            EXPECT_LT(tick.Int("x"), top.x + top.width);
        }

    const std::size_t beforeClose = cow->LineCount();
    shelf->Close();
    auto falling = cow->WaitForFrom(
        beforeClose, [](const TraceLine& l) { return IsPlace(l, mpFalling); }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when the native window closed";
    EXPECT_TRUE(cow->WaitForFrom(
        beforeClose, [&](const TraceLine& l) { return OnSurfaceAt(l, bottom); }, kStateDeadline))
        << "did not fall to the bottom";
    EXPECT_EQ(cow->Stderr().find("quorvel:"), std::string::npos) << cow->Stderr();
    EndCleanly(*cow);
}

TEST_P(NativeDesktop, FallsWhenItsNativeWindowIsMinimised) {
    auto shelf = PlacedShelf();
    ASSERT_TRUE(shelf);
    auto cow = CowOnShelf(kCowArgs);
    ASSERT_TRUE(cow);

    const std::size_t beforeMinimise = cow->LineCount();
    ASSERT_TRUE(shelf->Minimise()) << "the desktop did not take the request to minimise the window";
    auto falling = cow->WaitForFrom(
        beforeMinimise, [](const TraceLine& l) { return IsPlace(l, mpFalling); }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when the native window was minimised";
    EXPECT_TRUE(cow->WaitForFrom(beforeMinimise, AtBottom, kStateDeadline));
    EndCleanly(*cow);
    shelf->Close();
}

TEST_P(NativeDesktop, TwoCowsMeetOnANativeWindow) {
    using namespace meeting_checks;
    constexpr int kSpeed = 1;  // the fastest: meetings come often
    auto shelf = PlacedShelf();
    ASSERT_TRUE(shelf);
    const std::vector<std::string> args = {"--trace", "--no-sound", "--speed", std::to_string(kSpeed)};
    auto first = CowOnShelf(args);
    ASSERT_TRUE(first);
    auto second = CowOnShelf(args);
    ASSERT_TRUE(second);

    // Both walk to and fro on the one window, so into each other: each
    // acts on a meet message from its own front probe while on the window.
    auto metOnShelf = [](CowProcess& cow) {
        const auto lines = cow.Lines();
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (IsMatchingMeetMessage(lines[i]))
                for (std::size_t j = i; j-- > 0;)
                    if (lines[j].IsTick()) {
                        if (lines[j].Int("y") == kShelf.y) return true;
                        break;
                    }
        return false;
    };
    EXPECT_TRUE(Eventually([&] { return metOnShelf(*first) && metOnShelf(*second); }, kRandomWalkDeadline))
        << "first cow met: " << metOnShelf(*first) << ", second cow met: " << metOnShelf(*second);
    for (CowProcess* cow : {first.get(), second.get()}) {
        ExpectMeetMessagesInPairs(cow->Lines());
        EndCleanly(*cow);
    }
    shelf->Close();
}

// The helper stopped by another client, then the window under the cow
// closed: the helper's last report is stale, so the cow must not go on
// standing on it. It falls within 2 s of the close (at once, when it
// already sees only X11), and the helper runs again.
TEST_P(NativeDesktop, ItsHelperStoppedByAnotherClientThenItsWindowClosedTheCowFallsWithinTwoSeconds) {
    auto shelf = PlacedShelf();
    ASSERT_TRUE(shelf);
    auto cow = CowOnShelf(kCowArgs);
    ASSERT_TRUE(cow);
    const std::size_t beforeStop = cow->LineCount();
    ASSERT_TRUE(Session().StopHelper());
    shelf->Close();
    const auto closed = cow->LastTick();
    ASSERT_TRUE(closed);
    auto falling = cow->WaitForFrom(
        beforeStop, [](const TraceLine& l) { return IsPlace(l, mpFalling); }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow went on walking on a window that had closed\n" << cow->Stderr();
    EXPECT_LT(falling->Int("ms") - closed->Int("ms"), 2000) << "fell too late after the window closed";
    EXPECT_TRUE(Session().HelperBack());
    EndCleanly(*cow);
}

}  // namespace native_desktop
