// The real program on a headless sway (run through with-sway.sh), against
// native Wayland windows: foot terminals started inside the session with
// `swaymsg exec`, floated and placed with swaymsg. The cow's state comes
// from its --trace lines; the windows' places from sway's own tree.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlli/zscreenmate/mate_place.h"
#include "desktop/x11/compositor/sway_tree.h"
#include "tests/integration/meeting_checks.h"
#include "tests/integration/program_test_support.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/state_deadline.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using desktop::TRect;

// Runs a program with its arguments, its output to the test's; true when it
// ends with status 0.
bool Run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One sway command (criteria and commands, as swaymsg takes them).
void Sway(const std::string& command) { ASSERT_TRUE(Run({"swaymsg", "-q", "--", command})) << command; }

std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The window titled `title` as sway's tree has it now.
std::optional<desktop::x11::CompositorWindow> SwayWindow(const std::string& title) {
    const std::string tree = Output("swaymsg -r -t get_tree");
    if (tree.empty()) return std::nullopt;
    for (const auto& window : desktop::x11::ReadSwayTree(tree).windows)
        if (window.title == title) return window;
    return std::nullopt;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::seconds deadline = kStateDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A native terminal, floating with its frame (title bar included) at
// (x, y), width x height; closed when the test ends.
class NativeWindow {
public:
    NativeWindow(std::string title, int x, int y, int width, int height) : title_(std::move(title)) {
        Sway("exec foot --app-id=" + title_ + " --title=" + title_ + " sleep 1000");
        EXPECT_TRUE(Eventually([&] { return SwayWindow(title_).has_value(); })) << "foot did not show " << title_;
        MoveTo(x, y, width, height);
    }
    ~NativeWindow() {
        if (!closed_) Run({"swaymsg", "-q", "--", Criteria() + " kill"});
    }

    // Waits until sway has the frame there.
    void MoveTo(int x, int y, int width, int height) {
        Sway(Criteria() + " floating enable, resize set " + std::to_string(width) + " " + std::to_string(height) +
             ", move position " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(Eventually([&] {
            auto window = SwayWindow(title_);
            return window && window->frame.Left == x && window->frame.Top == y;
        })) << title_
            << " did not come to (" << x << ", " << y << ")";
    }
    void Close() {
        Sway(Criteria() + " kill");
        EXPECT_TRUE(Eventually([&] { return !SwayWindow(title_).has_value(); })) << title_ << " did not close";
        closed_ = true;
    }
    TRect Frame() const {
        auto window = SwayWindow(title_);
        return window ? window->frame : TRect{};
    }

private:
    std::string Criteria() const { return "[app_id=\"" + title_ + "\"]"; }
    std::string title_;
    bool closed_ = false;
};

auto OnSurfaceAt(int y) {
    return [y](const TraceLine& l) {
        return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface && l.Int("y") == y;
    };
}

auto Falling() {
    return [](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpFalling; };
}

std::unique_ptr<CowProcess> StartCow(int speed) {
    return CowProcess::Start({"--trace", "--no-sound", "--speed", std::to_string(speed)});
}

// The screen's size as the cow sees it: XWayland's root.
std::pair<int, int> ScreenSize() {
    std::string out = Output("xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'");
    int w = 0, h = 0;
    std::sscanf(out.c_str(), "%d %d", &w, &h);
    return {w, h};
}

// The cow falls on a native window that catches it wherever it drops in
// (the middle half of the screen), walks on its top edge and turns at its
// end; a move of the window (of which sway says nothing) lets it fall onto
// the new place; and when the window's workspace is switched away it falls
// to the bottom of the screen.
TEST(Sway, LandsOnANativeWindowWalksTurnsAndFallsWhenItMovesOrItsWorkspaceGoes) {
    const auto [width, height] = ScreenSize();
    ASSERT_GT(width, 0);
    NativeWindow terminal("qv-shelf", width / 4 - 60, height / 2 - 34, width / 2 + 120, height / 3);
    const TRect frame = terminal.Frame();
    auto cow = StartCow(2);

    auto landed = cow->WaitFor(OnSurfaceAt(frame.Top), kStateDeadline);
    ASSERT_TRUE(landed) << "the cow did not land on the terminal's top edge (" << frame.Top << ")\n"
                        << cow->Stderr();
    EXPECT_GE(landed->Int("x"), frame.Left);
    EXPECT_LT(landed->Int("x"), frame.Right);

    auto edge =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpAtEdge; },
                     kRandomWalkDeadline);
    ASSERT_TRUE(edge) << "never reached the end of the terminal";
    EXPECT_NE(edge->Int("x"), landed->Int("x")) << "reached an end without walking";
    auto turned = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("tick") > edge->Int("tick") && l.Int("mirrored") != edge->Int("mirrored");
        },
        kStateDeadline);
    ASSERT_TRUE(turned) << "did not turn at the end";
    for (const auto& tick : cow->Lines())
        if (tick.IsTick() && tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= turned->Int("tick")) {
            EXPECT_EQ(tick.Int("y"), frame.Top) << "tick " << tick.Int("tick");
            EXPECT_GE(tick.Int("x"), frame.Left) << "tick " << tick.Int("tick");
            EXPECT_LT(tick.Int("x"), frame.Right) << "tick " << tick.Int("tick");
        }

    // Moved down: the cow falls and lands on the new top edge.
    std::size_t from = cow->LineCount();
    const int lower = frame.Top + height / 6;
    terminal.MoveTo(frame.Left, lower, frame.Right - frame.Left, frame.Bottom - frame.Top);
    ASSERT_TRUE(cow->WaitForFrom(from, Falling(), kStateDeadline))
        << "the cow did not fall when the terminal moved\n" << program_test::WhereTheCowWent(*cow, from);
    ASSERT_TRUE(cow->WaitForFrom(from, OnSurfaceAt(lower), kStateDeadline))
        << "the cow did not land on the moved terminal at " << lower << "\n" << program_test::WhereTheCowWent(*cow, from);

    // Its workspace switched away: the bottom of the screen carries the cow.
    from = cow->LineCount();
    Sway("workspace 2");
    ASSERT_TRUE(cow->WaitForFrom(from, Falling(), kStateDeadline))
        << "the cow did not fall when the workspace went";
    EXPECT_TRUE(cow->WaitForFrom(from, OnSurfaceAt(height - 2), kStateDeadline))
        << "it did not reach the bottom\n" << program_test::WhereTheCowWent(*cow, from);
    Sway("workspace 1");
}

TEST(Sway, FallsWhenTheNativeWindowUnderItCloses) {
    const auto [width, height] = ScreenSize();
    NativeWindow terminal("qv-closing", width / 4 - 60, height / 3, width / 2 + 120, height / 4);
    const TRect frame = terminal.Frame();
    auto cow = StartCow(2);
    ASSERT_TRUE(cow->WaitFor(OnSurfaceAt(frame.Top), kStateDeadline)) << cow->Stderr();

    const std::size_t from = cow->LineCount();
    terminal.Close();
    ASSERT_TRUE(cow->WaitForFrom(from, Falling(), kStateDeadline))
        << "the cow did not fall when the terminal closed";
    EXPECT_TRUE(cow->WaitForFrom(from, OnSurfaceAt(height - 2), kStateDeadline))
        << "it did not reach the bottom\n" << program_test::WhereTheCowWent(*cow, from);
}

// Two cows on one native window as wide as the screen: each sees the other
// (an X window above every native one) in front of it and they meet.
TEST(Sway, TwoCowsMeetOnANativeWindow) {
    constexpr int kSpeed = 1;  // the fastest: meetings come often
    const auto [width, height] = ScreenSize();
    NativeWindow ground("qv-ground", 0, height / 2, width, height / 4);
    const int top = ground.Frame().Top;
    auto first = StartCow(kSpeed);
    ASSERT_TRUE(first->WaitFor(OnSurfaceAt(top), kStateDeadline)) << first->Stderr();
    auto second = StartCow(kSpeed);
    ASSERT_TRUE(second->WaitFor(OnSurfaceAt(top), kStateDeadline)) << second->Stderr();

    // A meeting: a cow's front probe found the other and it acted on the
    // matching message.
    auto met = [](CowProcess& cow) {
        for (const TraceLine& line : cow.Lines())
            if (meeting_checks::IsMatchingMeetMessage(line)) return true;
        return false;
    };
    EXPECT_TRUE(Eventually([&] { return met(*first) || met(*second); }, kRandomWalkDeadline))
        << "the cows never met on the terminal";
    for (CowProcess* cow : {first.get(), second.get()}) meeting_checks::ExpectMeetMessagesInPairs(cow->Lines());
}

// An RGB picture of a part of the screen, taken by grim.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::uint32_t At(int x, int y) const {
        const unsigned char* p = &rgb[std::size_t(y * width + x) * 3];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
};

// grim's PPM (P6, 8 bits) of the layout rectangle; nullopt when it fails.
std::optional<Picture> Grim(int x, int y, int width, int height) {
    const std::string ppm = Output("grim -t ppm -g '" + std::to_string(x) + "," + std::to_string(y) + " " +
                                   std::to_string(width) + "x" + std::to_string(height) + "' -");
    Picture picture;
    int max = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &max, &consumed) != 3 ||
        max != 255)
        return std::nullopt;
    const std::size_t size = std::size_t(picture.width) * std::size_t(picture.height) * 3;
    if (ppm.size() < std::size_t(consumed) + 1 + size) return std::nullopt;
    picture.rgb.assign(ppm.end() - std::ptrdiff_t(size), ppm.end());
    return picture;
}

// A screenshot of the cow on sway's background: the pixels of its window
// outside the frame's outline show the background, not black (sway does
// not cut X windows to their shape; the cow's window is transparent there).
TEST(Sway, AScreenshotShowsNoBlackAroundTheCow) {
    const auto [width, height] = ScreenSize();
    auto cow = CowProcess::Start({"--trace", "--no-sound"});
    ASSERT_TRUE(cow->WaitFor(OnSurfaceAt(height - 2), kStateDeadline)) << cow->Stderr();
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u);

    // Waits for a picture that shows the frame the trace says is on show,
    // taken with no step in between: every opaque pixel drawn, a margin of
    // background round the window.
    constexpr int kMargin = 4;
    std::optional<Picture> picture;
    program_test::Frame frame;
    std::optional<TraceLine> tick;
    int rows = 0;
    const bool taken = Eventually([&] {
        tick = cow->LastTick();
        auto geometry = RootGeometry(window);
        if (!tick || !geometry || tick->Int("place") != zscreenmate::mpOnSurface) return false;
        frame = program_test::FrameOf(*tick);
        if (geometry->x != tick->Int("x") - frame.anchorX || geometry->y != tick->Int("y") - frame.anchorY ||
            geometry->width != frame.width || geometry->height != frame.height || geometry->x < kMargin)
            return false;
        // grim takes only what lies on the output: the rows above the
        // screen's bottom.
        rows = std::min(frame.height, height - geometry->y);
        picture = Grim(geometry->x - kMargin, geometry->y, frame.width + 2 * kMargin, rows);
        auto after = cow->LastTick();
        if (!picture || !after || after->Int("tick") != tick->Int("tick")) return false;
        const std::uint32_t background = picture->At(0, 0);
        int drawn = 0;
        int opaque = 0;
        for (auto [x, y] : frame.opaque) {
            if (y >= rows) continue;
            ++opaque;
            drawn += picture->At(x + kMargin, y) != background;
        }
        // The screen may still show the step before for a moment.
        return opaque > 0 && drawn == opaque;
    });
    ASSERT_TRUE(taken) << "no screenshot showed the cow's frame where the trace put it";

    const std::uint32_t background = picture->At(0, 0);
    EXPECT_NE(background, 0x000000u) << "sway's background is not black";
    int black = 0, clear = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < frame.width; ++x) {
            if (frame.opaque.count({x, y})) continue;
            ++clear;
            if (picture->At(x + kMargin, y) == 0x000000u) ++black;
            EXPECT_EQ(picture->At(x + kMargin, y), background)
                << "at (" << x << ", " << y << ") of frame " << tick->Int("frame");
            if (::testing::Test::HasFailure()) return;
        }
    EXPECT_EQ(black, 0) << "of " << clear << " pixels outside the outline";
}

// weston lets no client see its windows: the cow says so once and walks on
// what it sees, the bottom of the screen.
TEST(Weston, SaysOnceThatItCannotSeeNativeWindowsAndWalksOnTheBottom) {
    const auto [width, height] = ScreenSize();
    ASSERT_GT(height, 0);
    auto cow = StartCow(2);
    auto landed = cow->WaitFor(OnSurfaceAt(height - 2), kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    auto walked = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("y") == height - 2 && l.Int("x") != landed->Int("x");
        },
        kRandomWalkDeadline);
    EXPECT_TRUE(walked) << "it did not walk along the bottom";

    const std::string said = cow->Stderr();
    const std::string message = "this Wayland desktop does not let the cow see its native windows";
    const std::size_t first = said.find(message);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(message, first + 1), std::string::npos) << "said more than once:\n" << said;
}

}  // namespace
