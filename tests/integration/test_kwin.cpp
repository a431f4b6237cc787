// The real program on a headless KDE Plasma desktop (with-kwin.sh): the cow
// sees native Wayland windows (weston-simple-shm) through the KWin script
// it loads, lands on them and walks, falls when one closes or is
// minimised, meets another cow there; and its script is gone once it ends,
// a script left by a crashed cow is replaced, not doubled.
//
// A test KWin script puts the native window at a known place once KWin has
// placed it (KWin's own placement overrides a move made when the window
// appears) and prints a line to KWin's log when it is there.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/kwin_session.h"
#include "tests/integration/meeting_checks.h"
#include "tests/integration/native_window_checks.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_test;
using namespace native_window_checks;
using kwin_test::KWinLogCount;
using kwin_test::KWinScripting;
using zscreenmate::mpAtEdge;
using zscreenmate::mpFalling;
using zscreenmate::mpOnSurface;

// weston-simple-shm's window: 250 x 250, titled "simple-shm".
constexpr int kShmSize = 250;
const WindowRect kShelf{387, 300, kShmSize, kShmSize};

// A native window of another program, put at `at` by a KWin script of the
// test's own; closed when the object goes.
class NativeWindow {
public:
    NativeWindow(KWinScripting& kwin, const WindowRect& at) : kwin_(kwin) {
        static int count = 0;
        pin_ = "quorvel-test-pin-" + std::to_string(++count);
        placed_ = "quorvel-test placed " + pin_;
        const std::string script = R"(
var target = {x: )" + std::to_string(at.x) +
                                   ", y: " + std::to_string(at.y) +
                                   R"(};
function pin(w) {
    if (w.caption !== "simple-shm") return;
    var place = function () {
        var g = w.frameGeometry;
        if (g.x !== target.x || g.y !== target.y) {
            w.frameGeometry = {x: target.x, y: target.y, width: g.width, height: g.height};
        } else if (g.width > 0) {
            print(")" + placed_ + R"(");
        }
    };
    w.frameGeometryChanged.connect(place);
    place();
}
// KWin 6 names them windowList and windowAdded, KWin 5 clientList and clientAdded.
(workspace.windowList ? workspace.windowList() : workspace.clientList()).forEach(pin);
(workspace.windowAdded || workspace.clientAdded).connect(pin);
)";
        if (!kwin_.Run(pin_, script)) throw std::runtime_error("KWin did not run the test's placing script");
        client_ = CowProcess::StartCommand({"/usr/bin/weston-simple-shm"});
    }
    ~NativeWindow() { kwin_.Unload(pin_); }

    // Waits until the window is where it was asked to be.
    bool WaitPlaced() {
        return Eventually([&] { return KWinLogCount(placed_) > 0; }, kStateDeadline);
    }
    void Close() {
        client_->Signal(SIGTERM);
        client_->WaitExit(kStateDeadline);
    }

private:
    KWinScripting& kwin_;
    std::string pin_;
    std::string placed_;
    std::unique_ptr<CowProcess> client_;
};

bool Landed(const TraceLine& l) { return OnSurfaceAt(l, kShelf.y); }

// How many of XWayland's root pixels make one of the layout's: 1 at scale
// 1 and on KWin 5, which scales X programs up; the output's scale on KWin
// 6, where X programs scale themselves. The cow's trace is in root pixels.
int RootPixelsPerLayoutPixel() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int width = DisplayWidth(display, DefaultScreen(display));
    XCloseDisplay(display);
    return std::max(1, width / kScreenWidth);
}

WindowRect InRoot(const WindowRect& r, int factor) {
    return {r.x * factor, r.y * factor, r.width * factor, r.height * factor};
}

class KWinDesktop : public ::testing::Test {
protected:
    KWinScripting kwin_;
};

TEST_F(KWinDesktop, LandsOnANativeWindowWalksToItsEndAndFallsWhenItCloses) {
    NativeWindow shelf(kwin_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << "the test's KWin script never put the window in place";
    const int factor = RootPixelsPerLayoutPixel();
    const WindowRect top = InRoot(kShelf, factor);
    const int bottom = kScreenHeight * factor - 2;
    auto cow = CowFallingOnto(top, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);

    auto landed = cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpOnSurface; },
                               kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    EXPECT_EQ(landed->Int("y"), top.y) << "landed elsewhere than on the native window's top edge";

    auto edge =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpAtEdge; }, kStateDeadline);
    ASSERT_TRUE(edge) << "never reached the end of the native window";
    EXPECT_EQ(edge->Int("y"), top.y);
    for (const auto& tick : cow->Lines())
        if (tick.IsTick() && tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= edge->Int("tick")) {
            EXPECT_EQ(tick.Int("y"), top.y) << "tick " << tick.Int("tick");
            EXPECT_GE(tick.Int("x"), top.x);
            EXPECT_LT(tick.Int("x"), top.x + top.width);
        }

    const std::size_t beforeClose = cow->LineCount();
    shelf.Close();
    auto falling = cow->WaitForFrom(
        beforeClose, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when the native window closed";
    EXPECT_TRUE(cow->WaitForFrom(
        beforeClose, [&](const TraceLine& l) { return OnSurfaceAt(l, bottom); }, kStateDeadline))
        << "did not fall to the bottom";
    EndCleanly(*cow);
}

TEST_F(KWinDesktop, FallsWhenItsNativeWindowIsMinimised) {
    NativeWindow shelf(kwin_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced());
    auto cow = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);
    ASSERT_TRUE(cow->WaitFor(Landed, kStateDeadline)) << cow->Stderr();

    const std::size_t beforeMinimise = cow->LineCount();
    ASSERT_TRUE(kwin_.Run("quorvel-test-minimise", R"(
(workspace.windowList ? workspace.windowList() : workspace.clientList()).forEach(function (w) {
    if (w.caption === "simple-shm") w.minimized = true;
});
)"));
    auto falling = cow->WaitForFrom(
        beforeMinimise, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; },
        kStateDeadline);
    kwin_.Unload("quorvel-test-minimise");
    ASSERT_TRUE(falling) << "the cow did not fall when the native window was minimised";
    EXPECT_TRUE(cow->WaitForFrom(beforeMinimise, AtBottom, kStateDeadline));
    EndCleanly(*cow);
}

TEST_F(KWinDesktop, TwoCowsMeetOnANativeWindow) {
    using namespace meeting_checks;
    constexpr int kSpeed = 1;  // the fastest: meetings come often
    NativeWindow shelf(kwin_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced());
    const std::vector<std::string> args = {"--trace", "--no-sound", "--speed", std::to_string(kSpeed)};
    auto first = CowFallingOnto(kShelf, args);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->WaitFor(Landed, kStateDeadline)) << first->Stderr();
    auto second = CowFallingOnto(kShelf, args);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->WaitFor(Landed, kStateDeadline)) << second->Stderr();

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
}

// What the program's own script prints to KWin's log when it starts.
int CowScriptStarts(int slot) {
    return KWinLogCount("Quorvel's window script reports to test.quorvel.Cow" + std::to_string(slot));
}

// A cow's script goes with it. A cow that crashed leaves its script behind
// under its plugin name, where KWin loads no second script: the next cow to
// take the bus name replaces it, and sees the windows through its own.
TEST_F(KWinDesktop, ACowsScriptGoesWithItAndACrashedCowsScriptIsReplaced) {
    NativeWindow shelf(kwin_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced());
    const std::vector<std::string> args = {"--trace", "--no-sound", "--speed", "3"};
    auto loaded = [&](int slot) { return kwin_.IsLoaded("quorvel-cow-" + std::to_string(slot)); };

    const int startsBefore = CowScriptStarts(1);
    auto crashed = CowProcess::Start(args);
    ASSERT_TRUE(Eventually([&] { return CowScriptStarts(1) > startsBefore; }, kStateDeadline))
        << "the first cow's script never started\n"
        << crashed->Stderr();
    crashed->Signal(SIGKILL);
    crashed->WaitExit(kStateDeadline);
    ASSERT_TRUE(loaded(1)) << "KWin unloaded a killed cow's script by itself: nothing left to replace";
    const int startsAfterCrash = CowScriptStarts(1);

    auto cow = CowFallingOnto(kShelf, args);
    ASSERT_TRUE(cow);
    ASSERT_TRUE(cow->WaitFor(Landed, kStateDeadline)) << "the cow after the crash does not see the native window\n"
                                                      << cow->Stderr();
    EXPECT_GT(CowScriptStarts(1), startsAfterCrash) << "no new script started under the crashed cow's name";
    EXPECT_FALSE(loaded(2)) << "the cow after the crash took another name instead of replacing the script";
    EXPECT_EQ(cow->Stderr().find("quorvel:"), std::string::npos) << cow->Stderr();

    // Two cows at once: each has a script of its own.
    auto second = CowProcess::Start(args);
    EXPECT_TRUE(Eventually([&] { return CowScriptStarts(2) > 0 && loaded(2); }, kStateDeadline))
        << second->Stderr();
    EXPECT_TRUE(loaded(1));

    EndCleanly(*cow);
    EXPECT_FALSE(loaded(1)) << "the script of a cow that ended is still loaded";
    EXPECT_TRUE(loaded(2));
    EndCleanly(*second);
    EXPECT_FALSE(loaded(2));
}

// Another client unloads the cow's script and then the window under the cow
// closes: the script's last report is stale, so the cow must not go on
// standing on it. It falls within 2 s, and the script is loaded again.
TEST_F(KWinDesktop, ItsScriptUnloadedByAnotherClientThenItsWindowClosedTheCowFallsWithinTwoSeconds) {
    NativeWindow shelf(kwin_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced());
    auto cow = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);
    ASSERT_TRUE(cow->WaitFor(Landed, kStateDeadline)) << cow->Stderr();
    const int starts = CowScriptStarts(1);
    // Once the script is gone the cow may fall at once (what X11 shows has
    // no native window), or when the window closes: not later than 2 s
    // after that.
    const std::size_t before_unload = cow->LineCount();
    kwin_.Unload("quorvel-cow-1");
    ASSERT_FALSE(kwin_.IsLoaded("quorvel-cow-1"));
    shelf.Close();
    const auto closed = cow->LastTick();
    ASSERT_TRUE(closed);
    auto falling = cow->WaitForFrom(
        before_unload, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; },
        kStateDeadline);
    ASSERT_TRUE(falling) << "the cow went on walking on a window that had closed\n" << cow->Stderr();
    EXPECT_LT(falling->Int("ms") - closed->Int("ms"), 2000) << "fell too late after the window closed";
    EXPECT_TRUE(Eventually([&] { return kwin_.IsLoaded("quorvel-cow-1") && CowScriptStarts(1) > starts; },
                           kStateDeadline))
        << "the unloaded script was not loaded again";
    EndCleanly(*cow);
}

}  // namespace
