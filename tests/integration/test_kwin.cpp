// The real program on a headless KDE Plasma desktop (with-kwin.sh): the cow
// sees native Wayland windows (weston-simple-shm) through the KWin script
// it loads, lands on them and walks, falls when one closes or is
// minimised, meets another cow there; and its script is gone once it ends,
// a script left by a crashed cow is replaced, not doubled.
//
// A test KWin script puts the native window at a known place once KWin has
// placed it (KWin's own placement overrides a move made when the window
// appears) and prints a line to KWin's log when it is there. The scenarios
// GNOME Shell shares are in native_desktop_scenarios.cpp, run here on KWin
// (KWinSession); the cow's own script's life is KWin's alone.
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
#include "tests/integration/native_desktop_scenarios.h"
#include "tests/integration/native_window_checks.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_test;
using namespace native_window_checks;
using namespace native_desktop;
using kwin_test::KWinLogCount;
using kwin_test::KWinScripting;

// A native window of another program, put at `at` by a KWin script of the
// test's own; that script and any other the shelf ran are unloaded when it
// goes.
class KWinShelf : public NativeShelf {
public:
    KWinShelf(KWinScripting& kwin, const WindowRect& at) : kwin_(kwin) {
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
        StartClient();
    }
    ~KWinShelf() override {
        kwin_.Unload(pin_);
        if (minimised_) kwin_.Unload(kMinimise);
    }

    bool WaitPlaced() override {
        return Eventually([&] { return KWinLogCount(placed_) > 0; }, kStateDeadline);
    }
    bool Minimise() override {
        minimised_ = kwin_.Run(kMinimise, R"(
(workspace.windowList ? workspace.windowList() : workspace.clientList()).forEach(function (w) {
    if (w.caption === "simple-shm") w.minimized = true;
});
)");
        return minimised_;
    }

private:
    static constexpr const char* kMinimise = "quorvel-test-minimise";
    KWinScripting& kwin_;
    std::string pin_;
    std::string placed_;
    bool minimised_ = false;
};

// What the program's own script prints to KWin's log when it starts.
int CowScriptStarts(int slot) {
    return KWinLogCount("Quorvel's window script reports to test.quorvel.Cow" + std::to_string(slot));
}

// The helper is the first cow's script.
class KWinSession : public DesktopSession {
public:
    KWinSession() : DesktopSession("KWin") {}

    std::unique_ptr<NativeShelf> OpenShelf(const WindowRect& at) override {
        return std::make_unique<KWinShelf>(Kwin(), at);
    }
    std::string Describe() override { return "the test's KWin script never reported it in place"; }

    // 1 at scale 1 and on KWin 5, which scales X programs up; the output's
    // scale on KWin 6, where X programs scale themselves.
    int RootPixelsPerLayoutPixel() override {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return 1;
        const int width = DisplayWidth(display, DefaultScreen(display));
        XCloseDisplay(display);
        return std::max(1, width / kScreenWidth);
    }

    ::testing::AssertionResult StopHelper() override {
        starts_ = CowScriptStarts(1);
        Kwin().Unload(kCowScript);
        if (Kwin().IsLoaded(kCowScript)) return ::testing::AssertionFailure() << "KWin kept the cow's script";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult HelperBack() override {
        if (Eventually([&] { return Kwin().IsLoaded(kCowScript) && CowScriptStarts(1) > starts_; }, kStateDeadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the unloaded script was not loaded again";
    }

private:
    static constexpr const char* kCowScript = "quorvel-cow-1";
    // Connected on first use: the tests are listed without a session bus.
    KWinScripting& Kwin() {
        if (!kwin_) kwin_ = std::make_unique<KWinScripting>();
        return *kwin_;
    }
    std::unique_ptr<KWinScripting> kwin_;
    int starts_ = 0;
};

DesktopSession* TheKWinSession() {
    static KWinSession session;
    return &session;
}

INSTANTIATE_TEST_SUITE_P(KWin, NativeDesktop, ::testing::Values(TheKWinSession()), native_desktop::DesktopName);

class KWinDesktop : public ::testing::Test {
protected:
    KWinScripting kwin_;
};

// A cow's script goes with it. A cow that crashed leaves its script behind
// under its plugin name, where KWin loads no second script: the next cow to
// take the bus name replaces it, and sees the windows through its own.
TEST_F(KWinDesktop, ACowsScriptGoesWithItAndACrashedCowsScriptIsReplaced) {
    KWinShelf shelf(kwin_, kShelf);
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

}  // namespace
