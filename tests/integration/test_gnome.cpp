// The real program on a headless GNOME Shell (with-gnome.sh, after the
// program's own --gnome-extension install): the cow sees native Wayland
// windows (weston-simple-shm) through its Shell extension, lands on them and
// walks, falls when one closes or is minimised, meets another cow there;
// and says once that the extension starts at the next login while it does
// not answer.
//
// The test's own extension (gnome-test-extension/) moves and minimises the
// native window: no client may do that to another's window on Wayland.
// The scenarios KWin shares are in native_desktop_scenarios.cpp, run here
// on GNOME Shell (GnomeSession); the extension's first start is the
// Shell's alone.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/x11/compositor/window_report.h"
#include "tests/integration/native_desktop_scenarios.h"
#include "tests/integration/native_window_checks.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_test;
using namespace native_window_checks;
using namespace native_desktop;

constexpr const char* kTitle = "simple-shm";
constexpr const char* kUuid = "quorvel@quorvel.test";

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
    bool Minimize(const std::string& title) {
        return Call("/test/quorvel/Test", "test.quorvel.Test", "Minimize", "s", nullptr, title.c_str());
    }
    bool SwitchExtension(const std::string& uuid, bool on) {
        return Call("/org/gnome/Shell", "org.gnome.Shell.Extensions", on ? "EnableExtension" : "DisableExtension",
                    "s", nullptr, uuid.c_str());
    }

private:
    // Whether the call was answered without an error.
    template <typename OnReply, typename... Args>
    bool Call(const char* path, const char* interface, const char* method, const char* types, OnReply onReply,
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
        return r >= 0;
    }

    sd_bus* bus_ = nullptr;
};

// weston-simple-shm's window, put at `at` by the test's extension once the
// Shell has placed it.
class GnomeShelf : public NativeShelf {
public:
    GnomeShelf(Shell& shell, const WindowRect& at) : shell_(shell), at_(at) { StartClient(); }
    bool WaitPlaced() override {
        return Eventually(
            [&] {
                if (shell_.ShowsAt(kTitle, at_.x, at_.y)) return true;
                shell_.Place(kTitle, at_.x, at_.y);
                return false;
            },
            kStateDeadline);
    }
    bool Minimise() override { return shell_.Minimize(kTitle); }

private:
    Shell& shell_;
    WindowRect at_;
};

// The helper is the cow's Shell extension.
class GnomeSession : public DesktopSession {
public:
    GnomeSession() : DesktopSession("GnomeShell") {}

    std::unique_ptr<NativeShelf> OpenShelf(const WindowRect& at) override {
        return std::make_unique<GnomeShelf>(TheShell(), at);
    }
    std::string Describe() override { return TheShell().Windows(); }
    // with-gnome.sh runs the Shell at scale 1 alone.
    int RootPixelsPerLayoutPixel() override { return 1; }

    ::testing::AssertionResult StopHelper() override {
        if (TheShell().SwitchExtension(kUuid, false)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the Shell did not take the request to disable " << kUuid;
    }
    // Its report of the windows answers again.
    ::testing::AssertionResult HelperBack() override {
        if (TheShell().SwitchExtension(kUuid, true) &&
            Eventually([&] { return !TheShell().Windows().empty(); }, kStateDeadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the extension " << kUuid << " did not run again";
    }

private:
    // Connected on first use: the tests are listed without a session bus.
    Shell& TheShell() {
        if (!shell_) shell_ = std::make_unique<Shell>();
        return *shell_;
    }
    std::unique_ptr<Shell> shell_;
};

DesktopSession* TheGnomeSession() {
    static GnomeSession session;
    return &session;
}

INSTANTIATE_TEST_SUITE_P(GnomeShell, NativeDesktop, ::testing::Values(TheGnomeSession()),
                         native_desktop::DesktopName);

class GnomeDesktop : public ::testing::Test {
protected:
    Shell shell_;
};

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
    GnomeShelf shelf(shell_, kShelf);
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

}  // namespace
