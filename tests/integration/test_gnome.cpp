// The real program on a headless GNOME Shell (with-gnome.sh, after the
// program's own --gnome-extension install): the cow sees native Wayland
// windows (weston-simple-shm) through its Shell extension, lands on them and
// walks, falls when one closes or is minimised, meets another cow there;
// and says once that the extension starts at the next login while it does
// not answer.
//
// The test's own extension (gnome-test-extension/) moves and minimises the
// native window: no client may do that to another's window on Wayland.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/x11/compositor/window_report.h"
#include "tests/integration/meeting_checks.h"
#include "tests/integration/native_window_checks.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_test;
using namespace native_window_checks;
using zscreenmate::mpAtEdge;
using zscreenmate::mpFalling;
using zscreenmate::mpOnSurface;

const WindowRect kShelf{387, 300, 250, 250};  // weston-simple-shm's size
constexpr const char* kTitle = "simple-shm";
constexpr const char* kUuid = "quorvel@quorvel.test";

bool Landed(const TraceLine& l) { return OnSurfaceAt(l, kShelf.y); }

// The Shell on the session bus: the cow's extension, the test's, and the
// Shell's own switch for extensions.
class Shell {
public:
    Shell() {
        if (sd_bus_open_user(&bus_) < 0) throw std::runtime_error("no session bus");
    }
    ~Shell() { sd_bus_flush_close_unref(bus_); }

    std::string Windows() {
        std::string report;
        Call("/test/quorvel/Windows", "test.quorvel.Windows", "GetWindows", "", [&](sd_bus_message* reply) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply, "s", &text) >= 0 && text) report = text;
        });
        return report;
    }
    // Whether a window titled `title` is shown at (x, y) as the cow's
    // extension reports it. Before the Shell first shows a window, a move
    // is reported but does not hold: the Shell's own placement comes after
    // it.
    bool ShowsAt(const std::string& title, int x, int y) {
        auto report = desktop::x11::ParseWindowReport(Windows());
        if (!report) return false;
        for (const auto& w : report->windows)
            if (w.window.title == title && w.window.shown && w.window.frame.Left == x && w.window.frame.Top == y)
                return true;
        return false;
    }
    void Place(const std::string& title, int x, int y) {
        Call("/test/quorvel/Test", "test.quorvel.Test", "Place", "sii", nullptr, title.c_str(), x, y);
    }
    void Minimize(const std::string& title) {
        Call("/test/quorvel/Test", "test.quorvel.Test", "Minimize", "s", nullptr, title.c_str());
    }
    void SwitchExtension(const std::string& uuid, bool on) {
        Call("/org/gnome/Shell", "org.gnome.Shell.Extensions", on ? "EnableExtension" : "DisableExtension", "s",
             nullptr, uuid.c_str());
    }

private:
    template <typename OnReply, typename... Args>
    void Call(const char* path, const char* interface, const char* method, const char* types, OnReply onReply,
              Args... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r =
            sd_bus_call_method(bus_, "org.gnome.Shell", path, interface, method, &error, &reply, types, args...);
        if constexpr (!std::is_same_v<OnReply, std::nullptr_t>) {
            if (r >= 0) onReply(reply);
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }

    sd_bus* bus_ = nullptr;
};

// weston-simple-shm's window, put at `at` by the test's extension once the
// Shell has placed it.
class NativeWindow {
public:
    NativeWindow(Shell& shell, const WindowRect& at) : shell_(shell), at_(at) {
        client_ = CowProcess::StartCommand({"/usr/bin/weston-simple-shm"});
    }
    bool WaitPlaced() {
        return Eventually(
            [&] {
                if (shell_.ShowsAt(kTitle, at_.x, at_.y)) return true;
                shell_.Place(kTitle, at_.x, at_.y);
                return false;
            },
            kStateDeadline);
    }
    void Close() {
        client_->Signal(SIGTERM);
        client_->WaitExit(kStateDeadline);
    }

private:
    Shell& shell_;
    WindowRect at_;
    std::unique_ptr<CowProcess> client_;
};

class GnomeDesktop : public ::testing::Test {
protected:
    Shell shell_;
};

TEST_F(GnomeDesktop, LandsOnANativeWindowWalksToItsEndAndFallsWhenItCloses) {
    NativeWindow shelf(shell_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << "the window never came to its place: " << shell_.Windows();
    auto cow = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);

    auto landed = cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpOnSurface; },
                               kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    EXPECT_EQ(landed->Int("y"), kShelf.y) << "landed elsewhere than on the native window's top edge:\n"
                                          << cow->Stderr();

    auto edge =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpAtEdge; }, kStateDeadline);
    ASSERT_TRUE(edge) << "never reached the end of the native window";
    EXPECT_EQ(edge->Int("y"), kShelf.y);

    const std::size_t beforeClose = cow->LineCount();
    shelf.Close();
    auto falling = cow->WaitForFrom(
        beforeClose, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when the native window closed";
    EXPECT_TRUE(cow->WaitForFrom(beforeClose, AtBottom, kStateDeadline)) << "did not fall to the bottom";
    EXPECT_EQ(cow->Stderr().find("quorvel:"), std::string::npos) << cow->Stderr();
    EndCleanly(*cow);
}

TEST_F(GnomeDesktop, FallsWhenItsNativeWindowIsMinimised) {
    NativeWindow shelf(shell_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << shell_.Windows();
    auto cow = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);
    ASSERT_TRUE(cow->WaitFor(Landed, kStateDeadline)) << cow->Stderr();

    const std::size_t beforeMinimise = cow->LineCount();
    shell_.Minimize(kTitle);
    auto falling = cow->WaitForFrom(
        beforeMinimise, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; },
        kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when the native window was minimised";
    EXPECT_TRUE(cow->WaitForFrom(beforeMinimise, AtBottom, kStateDeadline));
    EndCleanly(*cow);
    shelf.Close();
}

TEST_F(GnomeDesktop, TwoCowsMeetOnANativeWindow) {
    using namespace meeting_checks;
    NativeWindow shelf(shell_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << shell_.Windows();
    const std::vector<std::string> args = {"--trace", "--no-sound", "--speed", "1"};
    auto first = CowFallingOnto(kShelf, args);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->WaitFor(Landed, kStateDeadline)) << first->Stderr();
    auto second = CowFallingOnto(kShelf, args);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->WaitFor(Landed, kStateDeadline)) << second->Stderr();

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
    shelf.Close();
}

// Installed but not running (as after `--gnome-extension install`, before
// the next login): the cow says so once, walks where it can see, and sees
// the windows as soon as the extension runs and tells of a change.
TEST_F(GnomeDesktop, SaysOnceThatTheExtensionIsNotRunningAndSeesTheWindowsOnceItRuns) {
    shell_.SwitchExtension(kUuid, false);
    ASSERT_TRUE(Eventually([&] { return shell_.Windows().empty(); }, kStateDeadline));
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", "3"});
    const std::string message = "GNOME starts it at the next login";
    ASSERT_TRUE(Eventually([&] { return cow->Stderr().find(message) != std::string::npos; }, kStateDeadline))
        << cow->Stderr();
    ASSERT_TRUE(cow->WaitFor(AtBottom, kStateDeadline)) << "does not walk where it can see";
    const std::size_t ticks = cow->LineCount();
    ASSERT_TRUE(cow->WaitForFrom(ticks + 20, IsTick, kStateDeadline));

    shell_.SwitchExtension(kUuid, true);
    NativeWindow shelf(shell_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << shell_.Windows();
    const std::string said = cow->Stderr();
    EXPECT_EQ(said.find(message), said.rfind(message)) << "said more than once:\n" << said;
    EndCleanly(*cow);

    // The cow started now sees the window.
    auto next = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->WaitFor(Landed, kStateDeadline)) << next->Stderr();
    EndCleanly(*next);
    shelf.Close();
}

// The extension disabled, then the window under the cow closed: the last
// report is stale, so the cow must not go on standing on it. It falls
// within 2 s of the close (at once, when it already sees only X11).
TEST_F(GnomeDesktop, TheExtensionDisabledThenItsWindowClosedTheCowFallsWithinTwoSeconds) {
    NativeWindow shelf(shell_, kShelf);
    ASSERT_TRUE(shelf.WaitPlaced()) << shell_.Windows();
    auto cow = CowFallingOnto(kShelf, {"--trace", "--no-sound", "--speed", "3"});
    ASSERT_TRUE(cow);
    ASSERT_TRUE(cow->WaitFor(Landed, kStateDeadline)) << cow->Stderr();
    const std::size_t before_disable = cow->LineCount();
    shell_.SwitchExtension(kUuid, false);
    shelf.Close();
    const auto closed = cow->LastTick();
    ASSERT_TRUE(closed);
    auto falling = cow->WaitForFrom(
        before_disable, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == mpFalling; },
        kStateDeadline);
    ASSERT_TRUE(falling) << "the cow went on walking on a window that had closed\n" << cow->Stderr();
    EXPECT_LT(falling->Int("ms") - closed->Int("ms"), 2000) << "fell too late after the window closed";
    shell_.SwitchExtension(kUuid, true);
    EndCleanly(*cow);
}

}  // namespace
