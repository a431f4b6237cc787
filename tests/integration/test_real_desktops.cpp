// The real program on the window managers people run (with-desktop.sh:
// xfwm4, marco, mutter, KWin, i3 on Xvfb) with the programs people run: a
// GTK 3 and a GTK 4 program that draw their own header bar and, when
// composited, an invisible shadow around it, and xterm in the manager's
// frame. The cow must stand on the frame the user sees: the client's
// geometry less _GTK_FRAME_EXTENTS, or grown by _NET_FRAME_EXTENTS.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/integration/program_test_support.h"
#include "tests/integration/real_desktop_support.h"

#include <X11/Xutil.h>

namespace {

using namespace program_test;
using namespace real_desktop;

// How far the cow's front foot may stand past the visible end when it turns:
// the end is found by a step of the walk (at most 8 px) and the form is where
// the step before left it (a pixel or two more).
constexpr int kEdgeSlack = 10;
// How far from the visible top the cow may stand.
constexpr int kTopSlack = 2;
// Where the windows are put: their visible top, below the falling cow.
constexpr int kTargetTop = 300;
// Where they wait for the cow to start: low enough that it is still high up
// when they come under it.
constexpr int kParkedTop = 620;
constexpr int kTargetWidth = 500, kTargetHeight = 120;

std::unique_ptr<CowProcess> StartCow() { return CowProcess::Start({"--trace", "--no-sound", "--speed", "3"}); }

bool OnSurface(const TraceLine& line) { return line.IsTick() && line.Int("place") == zscreenmate::mpOnSurface; }

// The composited desktops draw the GTK programs' shadows only once their
// compositor runs: the programs start after it.
class RealDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        if (!Composites()) return;
        TestDisplay display;
        const Atom selection = display.AtomOf("_NET_WM_CM_S0");
        ASSERT_TRUE(
            Eventually([&] { return XGetSelectionOwner(display.get(), selection) != None; }, kStateDeadline))
            << "waited for " << Desktop() << " to own _NET_WM_CM_S0 (to composite)";
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RealDesktop);

struct Program {
    std::string name;
    std::vector<std::string> command;
    std::string title;  // of the window the cow is to stand on
};

std::ostream& operator<<(std::ostream& out, const Program& program) { return out << program.name; }

const Program kXterm{
    "xterm", {"/usr/bin/xterm", "-T", "quorvel-target", "-geometry", "80x16+40+60"}, "quorvel-target"};
// GTK 3's list of demos (a header bar window, titled after the demo chosen in
// it: the first) and GTK 4's header bar demo.
const Program kGtk3{"gtk3", {"/usr/bin/gtk3-demo"}, "Application Class"};
const Program kGtk4{"gtk4", {"/usr/bin/gtk4-demo", "--run=headerbar"}, "Welcome to the Hotel California"};

// A program running for one test and its window, once its manager has taken
// it on (WM_STATE Normal).
struct Shown {
    std::unique_ptr<CowProcess> process;
    Window client = 0;
};

Shown Show(TestDisplay& display, const Program& program) {
    Shown shown;
    shown.process = CowProcess::StartCommand(program.command);
    shown.client = FindWindowByTitle(program.title, kStateDeadline);
    if (!shown.client) {
        ADD_FAILURE() << "waited for a window titled '" << program.title << "' of " << program.name << ": "
                      << shown.process->Stderr();
        return shown;
    }
    if (!Eventually([&] { return WmState(display, shown.client) == 1; }, kStateDeadline))
        ADD_FAILURE() << "waited for " << Desktop() << " to manage " << program.name << " (WM_STATE Normal)";
    return shown;
}

// "place@y" of each tick from the `from`-th trace line on, runs of the same
// one shown once: what the cow did on its way down.
std::string PlacesSince(CowProcess& cow, std::size_t from) {
    const std::vector<TraceLine> lines = cow.Lines();
    std::string seen, last;
    for (std::size_t i = from; i < lines.size() && seen.size() < 400; ++i) {
        if (!lines[i].IsTick()) continue;
        const std::string place = std::to_string(lines[i].Int("place")) + "@" + std::to_string(lines[i].Int("y"));
        if (place != last) seen += place + " ";
        last = place;
    }
    return seen;
}

// The cow's form at a tick: its left and right columns.
std::pair<int, int> FormColumns(const TraceLine& tick) {
    const Frame frame = FrameOf(tick);
    const int left = int(tick.Int("x")) - frame.anchorX;
    return {left, left + frame.width - 1};
}

// --- Standing on the visible top, walking it, turning at its ends ---------

class StandsOnVisibleTop : public ::testing::TestWithParam<Program> {};

TEST_P(StandsOnVisibleTop, WalksAlongItAndTurnsAtItsVisibleEnds) {
    TestDisplay display;
    Shown target = Show(display, GetParam());
    ASSERT_NE(target.client, 0u);
    // Parked low (and so made low enough to stay on the screen there), out of
    // the falling cow's way until it is put under it.
    auto parked = MoveVisibleFrameTo(display, target.client, 100, kParkedTop, kTargetWidth, kTargetHeight);
    ASSERT_TRUE(parked && parked->rect.y >= kParkedTop - 40)
        << Desktop() << " did not move the window down: " << (parked ? parked->how : "it is gone");
    auto cow = StartCow();
    auto first = cow->WaitFor(IsTick, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    // The cow waits (stopped) while the visible frame's middle is put under
    // it: a loaded machine may take longer to move a window than the cow
    // takes to fall past it.
    cow->Signal(SIGSTOP);
    const int x0 = int(cow->LastTick()->Int("x"));
    auto before = VisibleFrameOf(display, target.client);
    ASSERT_TRUE(before);
    auto frame = MoveVisibleFrameTo(display, target.client, x0 - before->rect.width / 2, kTargetTop);
    cow->Signal(SIGCONT);
    ASSERT_TRUE(frame);
    RecordProperty("visible_frame", frame->how);
    std::cout << Desktop() << " " << GetParam().name << ": " << frame->how << std::endl;
    ASSERT_LT(frame->rect.y, kTargetTop + 40) << frame->how;
    ASSERT_TRUE(frame->rect.x + 40 < x0 && x0 < frame->Right() - 40)
        << "the window did not go under the cow at x=" << x0 << ": " << frame->how;

    // The window must have come before the cow got there.
    const std::size_t moved = cow->LineCount();
    auto still = cow->LastTick();
    ASSERT_TRUE(still);
    ASSERT_TRUE(still->Int("place") == zscreenmate::mpFalling && still->Int("y") < frame->rect.y - 20)
        << "the cow was past the window's top before it came: y=" << still->Int("y");

    auto landed = cow->WaitFor(OnSurface, kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    ASSERT_LE(std::abs(landed->Int("y") - frame->rect.y), kTopSlack)
        << "landed at y=" << landed->Int("y")
        << ", not on the visible top (places and heights on the way: " << PlacesSince(*cow, moved) << "); "
        << frame->how;

    // It walks to an end and turns there, standing on the top all along.
    auto edge = cow->WaitForFrom(
        0, [](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpAtEdge; },
        kRandomWalkDeadline);
    ASSERT_TRUE(edge) << "the cow never reached an end of the window; " << frame->how;
    auto turned = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("tick") > edge->Int("tick") && l.Int("mirrored") != edge->Int("mirrored");
        },
        kStateDeadline);
    ASSERT_TRUE(turned) << "the cow did not turn at the end";
    for (const TraceLine& tick : cow->Lines()) {
        if (!tick.IsTick() || tick.Int("tick") < landed->Int("tick") || tick.Int("tick") > turned->Int("tick"))
            continue;
        SCOPED_TRACE("tick " + std::to_string(tick.Int("tick")) + " x=" + std::to_string(tick.Int("x")));
        EXPECT_NE(tick.Int("place"), zscreenmate::mpFalling) << "fell off the window; " << frame->how;
        EXPECT_LE(std::abs(tick.Int("y") - frame->rect.y), kTopSlack) << frame->how;
    }
    // The front foot has just left the visible frame at the end it turned at.
    const auto [left, right] = FormColumns(*edge);
    const int pastRight = right - (frame->Right() - 1), pastLeft = frame->rect.x - left;
    const int past = std::max(pastRight, pastLeft);
    EXPECT_GE(past, -kTopSlack) << "turned before the visible end: form " << left << ".." << right << "; "
                                << frame->how;
    EXPECT_LE(past, kEdgeSlack) << "turned " << past << " px past the visible end: form " << left << ".." << right
                                << "; " << frame->how;
    // QUORVEL_DESKTOP_SHOTS names a folder for a picture of each desktop as
    // the cow stands there, to look at by hand.
    if (const char* shots = std::getenv("QUORVEL_DESKTOP_SHOTS"))
        RunCommand("xwd -root -silent | convert xwd:- " + std::string(shots) + "/" + Desktop() + "-" +
                   GetParam().name + ".png");
    std::cout << Desktop() << " " << GetParam().name << ": landed y=" << landed->Int("y") << " (visible top "
              << frame->rect.y << "), turned with the front foot " << past << " px past the end" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Programs, StandsOnVisibleTop, ::testing::Values(kXterm, kGtk3, kGtk4),
                         [](const ::testing::TestParamInfo<Program>& program) { return program.param.name; });

// --- Windows the user does not see ----------------------------------------

// An xterm wide enough that a cow dropping anywhere in the middle half of the
// screen falls onto it, if it is there.
const Program kWideXterm{
    "xterm", {"/usr/bin/xterm", "-T", "quorvel-hidden", "-geometry", "110x8+180+300"}, "quorvel-hidden"};

// The cow falls to the bottom of the screen: it stands on nothing above.
void ExpectFallsThrough(const VisibleFrame& where) {
    auto cow = StartCow();
    auto landed = cow->WaitFor(OnSurface, kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    EXPECT_EQ(landed->Int("y"), kBottomY) << "stood at y=" << landed->Int("y") << " x=" << landed->Int("x")
                                          << " on a window the user does not see; it was at " << where.how;
}

TEST(HiddenWindows, AMinimisedWindowIsFallenThrough) {
    if (IsI3()) GTEST_SKIP() << "i3 does not minimise windows";
    TestDisplay display;
    Shown target = Show(display, kWideXterm);
    ASSERT_NE(target.client, 0u);
    auto where = VisibleFrameOf(display, target.client);
    ASSERT_TRUE(where);
    ASSERT_TRUE(where->rect.x < kScreenWidth / 4 - 40 && where->Right() > 3 * kScreenWidth / 4 + 40) << where->how;
    ASSERT_TRUE(RunCommand("xdotool windowminimize " + std::to_string(target.client)));
    ASSERT_TRUE(Eventually(
        [&] {
            return WmState(display, target.client) == 3 ||
                   HasNetWmState(display, target.client, "_NET_WM_STATE_HIDDEN");
        },
        kStateDeadline))
        << "waited for " << Desktop() << " to minimise the xterm (WM_STATE Iconic or _NET_WM_STATE_HIDDEN)";
    ExpectFallsThrough(*where);
}

TEST(HiddenWindows, AWindowOnAnotherWorkspaceIsFallenThrough) {
    TestDisplay display;
    Shown target = Show(display, kWideXterm);
    ASSERT_NE(target.client, 0u);
    auto where = VisibleFrameOf(display, target.client);
    ASSERT_TRUE(where);
    ASSERT_TRUE(where->rect.x < kScreenWidth / 4 - 40 && where->Right() > 3 * kScreenWidth / 4 + 40) << where->how;
    if (IsI3()) {
        // i3 tiles it over the whole screen, where no window is stood on: it
        // floats where the other managers put it.
        where = MoveVisibleFrameTo(display, target.client, 180, kTargetTop);
        ASSERT_TRUE(where && where->rect.y == kTargetTop) << (where ? where->how : "the xterm is gone");
        ASSERT_TRUE(
            RunCommand("i3-msg '[id=" + std::to_string(target.client) + "] move container to workspace 2'"));
    } else {
        // Two workspaces at least (KWin may start with one).
        if (Cardinal(display, display.Root(), "_NET_NUMBER_OF_DESKTOPS").value_or(1) < 2)
            RunCommand("wmctrl -n 2");
        ASSERT_TRUE(Eventually([&] { return Cardinal(display, display.Root(), "_NET_NUMBER_OF_DESKTOPS") >= 2; },
                               kStateDeadline))
            << "waited for " << Desktop() << " to have two workspaces";
        ASSERT_TRUE(RunCommand("wmctrl -i -r " + Hex(target.client) + " -t 1"));
    }
    ASSERT_TRUE(Eventually(
        [&] {
            return Cardinal(display, target.client, "_NET_WM_DESKTOP") == 1 || !display.Viewable(target.client);
        },
        kStateDeadline))
        << "waited for " << Desktop() << " to put the xterm on the second workspace (_NET_WM_DESKTOP 1)";
    ExpectFallsThrough(*where);
}

// --- i3's tiles -------------------------------------------------------------

// i3 draws its frames as override-redirect windows: a tiled window in the
// lower half of the screen (below another) is stood on like any frame.
TEST(I3, ATiledWindowIsStoodOn) {
    if (!IsI3()) GTEST_SKIP() << "i3 only";
    TestDisplay display;
    const Program upper{"xterm", {"/usr/bin/xterm", "-T", "quorvel-upper"}, "quorvel-upper"};
    const Program lower{"xterm", {"/usr/bin/xterm", "-T", "quorvel-lower"}, "quorvel-lower"};
    Shown above = Show(display, upper);
    ASSERT_NE(above.client, 0u);
    ASSERT_TRUE(RunCommand("i3-msg '[id=" + std::to_string(above.client) + "] focus, split vertical'"));
    Shown below = Show(display, lower);
    ASSERT_NE(below.client, 0u);
    std::optional<VisibleFrame> frame;
    ASSERT_TRUE(Eventually(
        [&] {
            frame = VisibleFrameOf(display, below.client);
            return frame && frame->rect.y > kScreenHeight / 3;
        },
        kStateDeadline))
        << "waited for i3 to tile the second xterm below the first";
    std::cout << "i3 tiled: " << frame->how << std::endl;

    auto cow = StartCow();
    auto landed = cow->WaitFor(OnSurface, kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never landed";
    ASSERT_LE(std::abs(landed->Int("y") - frame->rect.y), kTopSlack)
        << "landed at y=" << landed->Int("y") << "; " << frame->how;
    // It walks on along the tile without falling.
    auto walked = cow->WaitFor(
        [&](const TraceLine& l) { return OnSurface(l) && std::abs(l.Int("x") - landed->Int("x")) >= 40; },
        kRandomWalkDeadline);
    ASSERT_TRUE(walked) << "the cow did not walk 40 px along the tile";
    for (const TraceLine& tick : cow->Lines())
        if (tick.IsTick() && tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= walked->Int("tick")) {
            EXPECT_NE(tick.Int("place"), zscreenmate::mpFalling) << "tick " << tick.Int("tick");
            EXPECT_LE(std::abs(tick.Int("y") - frame->rect.y), kTopSlack) << "tick " << tick.Int("tick");
        }
}

// --- Transparent around its outline -----------------------------------------

// A solid window of the test's own under everything else, in a colour no
// desktop has: what the compositor must show around the cow. A pixel short
// of the screen's width, since a manager may stop compositing a window
// that covers the whole screen.
class Backdrop {
public:
    static constexpr unsigned long kColour = 0x3060A0;
    explicit Backdrop(TestDisplay& display) : display_(display) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kColour;
        window_ =
            XCreateWindow(display.get(), display.Root(), 1, 0, kScreenWidth - 1, kScreenHeight, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(display.get(), window_);
        XLowerWindow(display.get(), window_);
        XSync(display.get(), False);
    }
    ~Backdrop() {
        XDestroyWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

private:
    TestDisplay& display_;
    Window window_ = 0;
};

// The screen over `rect` as the compositor last put it together, read from
// the root window itself (xwd reads windows of other visuals one by one,
// from their own pixels, and shows a 32-bit window's transparent pixels
// black): one 0xRRGGBB a pixel, row by row.
std::vector<unsigned long> ScreenPixels(TestDisplay& display, const WindowRect& rect) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display.get(), display.Root(), rect.x, rect.y, unsigned(rect.width),
                              unsigned(rect.height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// The cow stopped on a surface, with the frame its window shows.
struct StoppedCow {
    Window window = 0;
    WindowRect rect;
    Frame frame;
};

// Stops the cow when it stands, and takes the frame of its last tick once
// the window's place and size agree with it: the signal may come between a
// tick's trace line and its drawing, and then the cow goes on a step. Its
// whole window is on the screen, where the screen can be read back.
std::optional<StoppedCow> StopStanding(CowProcess& cow) {
    StoppedCow stopped;
    stopped.window = Window(cow.FindWindow(kStateDeadline));
    if (!stopped.window) return std::nullopt;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!cow.WaitForFrom(cow.LineCount(), OnSurface, kStateDeadline)) return std::nullopt;
        cow.Signal(SIGSTOP);
        const auto tick = cow.LastTick();
        const auto rect = RootGeometry(stopped.window);
        if (!tick || !rect) return std::nullopt;
        stopped.frame = FrameOf(*tick);
        stopped.rect = *rect;
        if (OnSurface(*tick) && rect->x == tick->Int("x") - stopped.frame.anchorX &&
            rect->y == tick->Int("y") - stopped.frame.anchorY && rect->width == stopped.frame.width &&
            rect->height == stopped.frame.height && rect->x >= 0 && rect->y >= 0 &&
            rect->x + rect->width <= kScreenWidth && rect->y + rect->height <= kScreenHeight)
            return stopped;
        cow.Signal(SIGCONT);
    }
    return std::nullopt;
}

bool NearBackdrop(unsigned long pixel) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((Backdrop::kColour >> shift) & 0xFF)) > 40) return false;
    return true;
}

// What the screen shows over the cow's window: of the pixels outside the
// outline, how many are black and how many the backdrop's colour; of those
// inside, how many are not the backdrop's.
struct AroundTheCow {
    std::size_t outside = 0, outsideBlack = 0, outsideBackdrop = 0, inside = 0, insideShown = 0;
};

AroundTheCow LookAround(TestDisplay& display, const StoppedCow& cow) {
    const std::vector<unsigned long> pixels = ScreenPixels(display, cow.rect);
    AroundTheCow seen;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Point at{int(i) % cow.rect.width, int(i) / cow.rect.width};
        if (cow.frame.opaque.count(at) != 0) {
            ++seen.inside;
            seen.insideShown += pixels[i] != Backdrop::kColour;
        } else {
            ++seen.outside;
            seen.outsideBlack += pixels[i] == 0;
            seen.outsideBackdrop += NearBackdrop(pixels[i]);
        }
    }
    return seen;
}

TEST(Composited, AroundTheCowTheDesktopShowsThroughNotABlackBox) {
    if (!Composites()) GTEST_SKIP() << "no compositor on " << Desktop();
    TestDisplay display;
    Backdrop backdrop(display);
    auto cow = StartCow();
    // Stopped, the cow stays where it is and the compositor catches up with it.
    const auto stopped = StopStanding(*cow);
    ASSERT_TRUE(stopped) << "the cow never stood still showing the frame of its last tick: " << cow->Stderr();
    AroundTheCow seen;
    ASSERT_TRUE(Eventually(
        [&] {
            seen = LookAround(display, *stopped);
            return seen.inside > 0 && seen.insideShown * 2 > seen.inside;
        },
        kStateDeadline))
        << "waited for " << Desktop() << " to show the cow: " << seen.insideShown << " of " << seen.inside
        << " pixels inside its outline differ from the backdrop";
    ASSERT_GT(seen.outside, 0u) << "the cow's outline fills its whole window";
    // Shadows a desktop draws round the window may darken a few pixels;
    // a box around the cow is black all over.
    const bool transparent = Eventually(
        [&] {
            seen = LookAround(display, *stopped);
            return seen.outsideBlack == 0 && seen.outsideBackdrop * 10 >= seen.outside * 9;
        },
        std::chrono::seconds(20));
    cow->Signal(SIGCONT);
    EXPECT_TRUE(transparent) << Desktop() << ": of " << seen.outside << " pixels outside the outline, "
                             << seen.outsideBlack << " are black and " << seen.outsideBackdrop
                             << " show the backdrop";
    if (transparent)
        std::cout << Desktop() << ": outside the outline " << seen.outsideBackdrop << " of " << seen.outside
                  << " pixels show the backdrop" << std::endl;
}

}  // namespace
