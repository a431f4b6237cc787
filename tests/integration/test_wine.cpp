// The real 64-bit quorvel.exe under Wine on an X display, watched through its
// --trace lines and driven with xdotool and with small Windows programs of
// the tests' own: test_windows.exe opens the windows it walks on (Wine's
// WindowFromPoint sees only Wine's windows) and post_message.exe posts
// messages to it from another Windows process. The cow's window is an X
// window titled "Quorvel", as on X11. The scenarios the X11 program shares
// are in program_scenarios.cpp, run here on this program (WineProgram).
//
// Where Wine is not Windows:
// - Wine's move loop follows the pointer only while it is over one of Wine's
//   windows: a drag moves the pointer in small steps, which the window
//   follows, and is checked where the cow is dropped.
// - A new process takes a second or more to start under Wine; a test starts
//   test_windows.exe before the cow and waits for each of its answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "tests/integration/meeting_checks.h"
#include "tests/integration/program_scenarios.h"
#include "tests/integration/program_test_support.h"
#include "tests/integration/wine_support.h"

namespace {

using namespace program_test;
using namespace wine_test;
using namespace meeting_checks;
using program_scenarios::ProgramClosing;
using program_scenarios::ProgramScenario;
using program_scenarios::ProgramSpeedMenu;

using Pred = std::function<bool(const TraceLine&)>;

constexpr int kWmClose = 0x0010;
// The longest pointer step of a drag, in pixels.
constexpr int kDragStep = 6;


std::unique_ptr<CowProcess> StartCow(std::vector<std::string> args,
                                     const std::map<std::string, std::string>& env = {}) {
    args.insert(args.begin(), "--trace");
    return StartCowExe(args, env);
}


Point Offset(Point anchor, Point by) { return {anchor.first + by.first, anchor.second + by.second}; }
Point AnchorOf(const TraceLine& tick) { return {int(tick.Int("x")), int(tick.Int("y"))}; }
// On the bottom of the empty screen the cow stays in place, switching
// between the landing's first frame and the fall's: a pixel opaque in both.
Point BodyAtBottom(const TraceLine& tick) { return Offset(AnchorOf(tick), BodyOffset({2, 3})); }

// The cow's X window; Wine names it after the Windows title.
unsigned long CowXWindow() { return FindWindowByTitle("Quorvel", kStateDeadline); }

void WaitAtBottom(CowProcess& cow, std::optional<TraceLine>& bottom, unsigned long& window) {
    program_test::WaitAtBottom(cow, bottom, window, CowXWindow);
}

// Opens the cow's menu with a right click at `at` and clicks its item
// `index` (0 to 2). Wine's menu is a new override-redirect X window; its
// three items share its height.
::testing::AssertionResult ChooseMenuItemOnce(TestDisplay& display, unsigned long cowWindow, Point at, int index) {
    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));
    const auto before = display.ShownPopups(cowWindow);
    if (!Click(at, 3)) return ::testing::AssertionFailure() << "xdotool failed";
    Window menu = 0;
    if (!Eventually(
            [&] {
                for (Window w : display.ShownPopups(cowWindow))
                    if (!before.count(w)) {
                        auto g = RootGeometry(w);
                        if (g && g->height > 20) menu = w;  // not a tooltip
                    }
                return menu != 0;
            },
            kStateDeadline))
        return ::testing::AssertionFailure() << "no menu appeared";
    // Wine may map the menu before it has its final place: click once two
    // looks agree.
    std::optional<WindowRect> g;
    if (!Eventually(
            [&] {
                auto first = RootGeometry(menu);
                std::this_thread::sleep_for(100ms);
                g = RootGeometry(menu);
                return first && g && first->x == g->x && first->y == g->y && first->height == g->height;
            },
            kStateDeadline))
        return ::testing::AssertionFailure() << "the menu went away or kept moving";
    if (!Click({g->x + g->width / 2, g->y + g->height * (2 * index + 1) / 6}, 1))
        return ::testing::AssertionFailure() << "xdotool failed";
    if (!Eventually([&] { return !display.Viewable(menu); }, kStateDeadline))
        return ::testing::AssertionFailure() << "the menu stayed open after the click on item " << index;
    return ::testing::AssertionSuccess();
}

// Under load Wine's menu now and then closes again before it can be
// clicked: the menu is opened anew, up to three times.
::testing::AssertionResult ChooseMenuItemAt(TestDisplay& display, unsigned long cowWindow,
                                            const std::function<std::optional<Point>()>& where, int index) {
    ::testing::AssertionResult result = ::testing::AssertionFailure() << "no try";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto at = where();
        if (!at) return ::testing::AssertionFailure() << "the cow is not where it can be clicked";
        result = ChooseMenuItemOnce(display, cowWindow, *at, index);
        if (result) return result;
    }
    return result;
}


// --- the scenarios shared with the X11 program -------------------------------

// Windows of test_windows.exe, titled after their names.
class WineWindows : public program_scenarios::OtherWindows {
public:
    // A new process takes a second or more to start under Wine: a first
    // window, out of the cow's way, is opened at once, so that later ones
    // open while the cow falls.
    WineWindows() { parked_ = windows_.Open("parking", 0, 700, 10, 10) != 0; }

    std::optional<WindowRect> Open(const std::string& name, const WindowRect& at) override {
        if (!parked_) return std::nullopt;
        std::string title = name;
        title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
        if (windows_.Open(name, at.x, at.y, at.width, at.height, title) == 0) return std::nullopt;
        return at;
    }
    bool Close(const std::string& name) override { return windows_.Close(name); }

private:
    TestWindows windows_;
    bool parked_ = false;
};

class WineProgram : public program_scenarios::ProgramUnderTest {
public:
    WineProgram()
        : ProgramUnderTest("Wine",
                           // The shelf opens after the cow's first step: under
                           // Wine that takes long enough for a faster cow to
                           // have fallen past it.
                           {.landingSpeed = 4,
                            .dragSpeed = 5,
                            // The drag starts on the tick the cow rests on and
                            // follows every pointer step: the cow is dropped
                            // exactly.
                            .dropTolerance = 0,
                            // At this speed the walk off the ledge took 15 s
                            // in half of 5000 runs on the in-memory desktop,
                            // 182 s in all but one in a thousand, 293 s at the
                            // most; Wine's steps come later on a loaded machine.
                            .walkOffDeadline = 2 * kRandomWalkDeadline,
                            // At the fastest, Wine's menu closed by itself now
                            // and then before it could be clicked: the default
                            // speed.
                            .closeSpeed = 10}) {}

    unsigned long CowWindow(CowProcess&) override { return CowXWindow(); }
    std::unique_ptr<program_scenarios::OtherWindows> StartOtherWindows() override {
        return std::make_unique<WineWindows>();
    }

    // In small steps: Wine's move loop sees the pointer only while it is
    // over one of Wine's windows, and the window follows each step. The
    // first step waits until the window follows: then the move loop runs.
    // The cow at rest takes no step while it is dragged: every step from the
    // drag's start on goes on from the drop point.
    ::testing::AssertionResult DragFeetTo(CowProcess& cow, unsigned long window, const TraceLine& bottom,
                                          Point feet, std::size_t& goesOn) override {
        goesOn = cow.LineCount();
        const Point from = BodyAtBottom(bottom);
        const int dx = feet.first - int(bottom.Int("x")), dy = feet.second - kBottomY;
        const auto before = RootGeometry(window);
        if (!before) return ::testing::AssertionFailure() << "no cow window";
        if (!Xdotool("mousemove --sync " + std::to_string(from.first) + " " + std::to_string(from.second) +
                     " mousedown 1"))
            return ::testing::AssertionFailure() << "xdotool failed";
        auto followedBy = [&](int byX, int byY) {
            return Eventually(
                [&] {
                    auto now = RootGeometry(window);
                    return now && now->x - before->x == byX && now->y - before->y == byY;
                },
                kStateDeadline);
        };
        const int parts = std::max(std::abs(dx), std::abs(dy)) / kDragStep + 1;
        for (int part = 1; part <= parts; ++part) {
            const int stepX = dx * part / parts, stepY = dy * part / parts;
            Xdotool("mousemove --sync " + std::to_string(from.first + stepX) + " " +
                    std::to_string(from.second + stepY));
            // The next step only once the window is under the pointer again.
            if (!followedBy(stepX, stepY)) {
                Xdotool("mouseup 1");
                return ::testing::AssertionFailure()
                       << "the window did not follow the pointer to step " << part << " of " << parts;
            }
        }
        // The release must come while the pointer is over the window again.
        const bool atTheEnd = followedBy(dx, dy);
        Xdotool("mouseup 1");
        if (!atTheEnd) return ::testing::AssertionFailure() << "the window did not follow the pointer to the end";
        return ::testing::AssertionSuccess();
    }

    // The next time it rests on the bottom.
    std::optional<Point> PointOnCow(CowProcess& cow, unsigned long) override {
        auto at = cow.WaitForFrom(cow.LineCount(), AtBottom, kStateDeadline);
        if (!at) return std::nullopt;
        return BodyAtBottom(*at);
    }

    // Clicked on the cow the next time it rests on the bottom, then on the
    // item by its place in the menu.
    ::testing::AssertionResult ChooseMenuItem(TestDisplay& display, CowProcess& cow, unsigned long window,
                                              program_scenarios::MenuItem item) override {
        return ChooseMenuItemAt(
            display, window, [&] { return PointOnCow(cow, window); }, int(item));
    }

    ::testing::AssertionResult RequestClose(TestDisplay&, unsigned long) override {
        if (RunExe({PostMessageExe(), "Quorvel", std::to_string(kWmClose)}) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "post_message.exe failed to post WM_CLOSE";
    }

    // Wine leaves the caption bar and the frame of a dialog to the window
    // manager, so the X window is the client area alone. The whole box with
    // its caption bar is centred on the screen: the client area is centred
    // across and lies a caption's height (under 40 pixels) lower than
    // centred.
    ::testing::AssertionResult InfoBoxCentred(unsigned long box) override {
        auto client = RootGeometry(box);
        if (!client) return ::testing::AssertionFailure() << "the box has gone";
        const int across = std::abs(2 * client->x + client->width - kScreenWidth);
        const int below = client->y - (kScreenHeight - client->height) / 2;
        if (across <= 1 && below >= 0 && below < 40) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the box's client area is " << across
                                             << " px off the middle across and " << below
                                             << " px below the middle";
    }

    std::string InfoPictureDib() const override {
        const char* generated = std::getenv("QUORVEL_GENERATED");
        return generated ? std::string(generated) + "/info_picture.dib" : "";
    }

    bool PressEscapeIn(unsigned long box) override {
        return Xdotool("key --window " + std::to_string(box) + " Escape");
    }

protected:
    std::unique_ptr<CowProcess> Start(const std::vector<std::string>& args) override {
        return StartCowExe(args);
    }
};

WineProgram* TheWineProgram() {
    static WineProgram program;
    return &program;
}

INSTANTIATE_TEST_SUITE_P(Wine, ProgramScenario, ::testing::Values(TheWineProgram()), program_scenarios::ProgramName);
INSTANTIATE_TEST_SUITE_P(Wine, ProgramSpeedMenu,
                         ::testing::Values(program_scenarios::SpeedMenuCase{TheWineProgram(),
                                                                            program_scenarios::SpeedFromDefault()}),
                         program_scenarios::SpeedMenuName);
// Closed from the menu or by WM_CLOSE from another process; the box
// answered with OK, or with Escape as its close box does (the box's
// answer, as on X11).
INSTANTIATE_TEST_SUITE_P(
    Wine, ProgramClosing,
    ::testing::Values(
        program_scenarios::CloseCase{TheWineProgram(), program_scenarios::CloseBy::Menu,
                                     program_scenarios::DismissBy::OkButton},
        program_scenarios::CloseCase{TheWineProgram(), program_scenarios::CloseBy::Request,
                                     program_scenarios::DismissBy::OkButton},
        program_scenarios::CloseCase{TheWineProgram(), program_scenarios::CloseBy::Request,
                                     program_scenarios::DismissBy::EscapeKey}),
    program_scenarios::CloseName);
// ---------------------------------------------------------------------------

// Wine's own Notepad, a real program with a caption, borders and a menu
// bar. Wine leaves the caption and borders to the X window manager: its X
// window begins below them, and user32's WindowFromPoint finds Notepad only
// there, while GetWindowRect includes them. The cow lands on the
// rectangle's top, keeps standing there, walks to both ends and turns.
// Under openbox the title bar it draws is seen a few pixels below that top
// (Wine's caption is 23 px high, openbox's frame 20 px above the X window);
// without a window manager nobody draws the caption.
constexpr const char* kNotepadTitle = "Untitled - Notepad";

TEST(WineNotepad, TheCowWalksAlongNotepadsTop) {
    TestWindows windows;
    auto notepad = CowProcess::StartCommand({Wine64(), "notepad.exe"});
    const unsigned long notepadX = FindWindowByTitle(kNotepadTitle, kStateDeadline);
    ASSERT_NE(notepadX, 0u) << "Notepad's window never appeared\n" << notepad->Stderr();
    constexpr int kLeft = 150, kTop = 300, kWidth = 720, kHeight = 300;
    const auto placed = windows.Place(kNotepadTitle, kLeft, kTop, kWidth, kHeight);
    ASSERT_TRUE(placed) << "test_windows could not place Notepad";
    const auto [left, top, right, bottom] = *placed;
    ASSERT_EQ(top, kTop);
    // The X window follows: it lies below the caption, inside the rectangle.
    std::optional<WindowRect> client, frame;
    ASSERT_TRUE(Eventually(
        [&] {
            client = RootGeometry(notepadX);
            frame = RootGeometry(TopLevelOf(notepadX));
            return client && frame && client->y > top && client->y < top + 60 && client->x >= left &&
                   client->x < left + 20;
        },
        kStateDeadline))
        << "Notepad's X window never came below its caption at (" << left << ", " << top << ")";
    const bool managed = TopLevelOf(notepadX) != notepadX;
    SCOPED_TRACE(managed ? "framed by the window manager" : "no window manager");

    // The fastest speed: how long the walk to both ends takes is the cow's
    // random choice of actions (sitting, turning, ...): at speed 4 a minute
    // and a half in half the runs, over three minutes in one in ten.
    auto cow = StartCow({"--no-sound", "--speed", "1"});
    auto landed =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                     kStateDeadline);
    ASSERT_TRUE(landed) << "the cow never stood on anything\n" << cow->Stderr();
    const int ground = int(landed->Int("y"));
    EXPECT_EQ(ground, top) << "the cow stands on the top row of Notepad's rectangle";
    if (managed) {
        // How far below the rectangle's top the manager's title bar begins
        // is the difference between Wine's caption and the manager's frame,
        // which follows the manager's theme and fonts (3 px on one machine,
        // 5 on a fresh one) and which no Windows program can ask for: the
        // cow stands above that title bar, never inside or below it.
        EXPECT_GE(frame->y, ground) << "the title bar the window manager draws begins at " << frame->y;
        EXPECT_LT(frame->y, client->y) << "the window manager's frame begins below Notepad's X window";
    }

    // Walks to both ends (in its own time: it also stops, sits and turns
    // on its way) and turns at each. The walk is counted in the cow's steps,
    // which a loaded machine slows but does not make more: on the in-memory
    // desktop, 5000 walks on a shelf this wide reached both ends within
    // 570 steps in half of them, 3400 in all but one in a thousand, 3710
    // at the most.
    constexpr long long kMostSteps = 8000;
    const int middle = (left + right) / 2;
    std::optional<TraceLine> lastEdge;
    for (const bool leftEnd : {true, false}) {
        SCOPED_TRACE(leftEnd ? "the left end" : "the right end");
        auto isEnd = [&](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpAtEdge && (l.Int("x") < middle) == leftEnd;
        };
        auto edge = cow->WaitFor(
            [&](const TraceLine& l) { return isEnd(l) || (l.IsTick() && l.Int("tick") > kMostSteps); },
            2 * kRandomWalkDeadline);
        ASSERT_TRUE(edge && isEnd(*edge))
            << "never reached this end of Notepad, from " << left << " to " << right << ", in "
            << (edge ? "the cow's first " + std::to_string(kMostSteps) + " steps" : "the time waited") << "; "
            << WhereTheCowWent(*cow, 0);
        // The anchor lies inside the cow's picture, which is less than 100 px
        // wide: at an end it is that close to it.
        if (leftEnd) {
            EXPECT_GE(edge->Int("x"), left);
            EXPECT_LT(edge->Int("x"), left + 100);
        } else {
            EXPECT_LT(edge->Int("x"), right);
            EXPECT_GE(edge->Int("x"), right - 100);
        }
        auto turned = cow->WaitFor(
            [&](const TraceLine& l) {
                return l.IsTick() && l.Int("tick") > edge->Int("tick") &&
                       l.Int("mirrored") != edge->Int("mirrored");
            },
            kStateDeadline);
        ASSERT_TRUE(turned) << "did not turn at the end";
        if (!lastEdge || edge->Int("tick") > lastEdge->Int("tick")) lastEdge = edge;
    }
    for (const auto& tick : TicksOf(cow->Lines()))
        if (tick.Int("tick") >= landed->Int("tick") && tick.Int("tick") <= lastEdge->Int("tick")) {
            SCOPED_TRACE("tick " + std::to_string(tick.Int("tick")));
            EXPECT_NE(tick.Int("place"), zscreenmate::mpFalling) << "fell off Notepad";
            EXPECT_EQ(tick.Int("y"), ground);
            EXPECT_GE(tick.Int("x"), left);
            EXPECT_LT(tick.Int("x"), right);
        }
}

// With several monitors the shell's desktop window (Progman, or WorkerW
// while the wallpaper or the icons are raised) spans the whole virtual
// screen, so it is not the one window exactly covering the screen. Wine has
// one screen: test_windows.exe plays the shell's window, twice as wide as
// the screen and starting below its top row. The cow falls through it to
// the bottom; a window of any other class of the same size carries it.
struct ShellCase {
    const char* windowClass;
    bool carries;
};

class WineShellDesktop : public ::testing::TestWithParam<ShellCase> {};

TEST_P(WineShellDesktop, TheShellsDesktopWindowIsNoSurface) {
    constexpr int kTop = 20;
    TestWindows windows;
    ASSERT_NE(windows.Create("desktop", -kScreenWidth / 2, kTop, 2 * kScreenWidth, kScreenHeight - kTop,
                             std::string("class=") + GetParam().windowClass),
              0u);
    auto cow = StartCow({"--no-sound", "--speed", "1"});
    auto stands =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                     kStateDeadline);
    ASSERT_TRUE(stands) << cow->Stderr();
    EXPECT_EQ(stands->Int("y"), GetParam().carries ? kTop : kBottomY);
}

INSTANTIATE_TEST_SUITE_P(ShellOrNot, WineShellDesktop,
                         ::testing::Values(ShellCase{"Progman", false}, ShellCase{"WorkerW", false},
                                           ShellCase{"QuorvelWideWindow", true}),
                         [](const auto& test) { return std::string(test.param.windowClass); });

// --- meetings ---------------------------------------------------------------

// A matching meet message followed within three ticks by the meeting
// action's frame: the cow met the other one.
bool Met(const std::vector<TraceLine>& lines, int speed) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsMatchingMeetMessage(lines[i])) continue;
        int ticks = 0;
        for (std::size_t j = i + 1; j < lines.size() && ticks < 3; ++j) {
            if (!lines[j].IsTick()) continue;
            ++ticks;
            if (IsMeetTick(lines[j], speed)) return true;
        }
    }
    return false;
}

TEST(WineMeeting, TwoCowsWalkingTowardsEachOtherMeet) {
    constexpr int kSpeed = 1;  // the fastest: meetings come often
    TestWindows windows;
    // As wide as the screen: both cows walk to and fro on it, off its sides
    // and in again from the top, and so into each other.
    ASSERT_NE(windows.Open("ground", 0, 400, kScreenWidth, 200, "Ground"), 0u);
    const std::vector<std::string> args = {"--no-sound", "--speed", std::to_string(kSpeed)};
    auto first = StartCow(args);
    ASSERT_TRUE(
        first->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                       kStateDeadline))
        << first->Stderr();
    auto second = StartCow(args);

    const auto deadline = std::chrono::steady_clock::now() + kRandomWalkDeadline;
    bool firstMet = false, secondMet = false;
    while (std::chrono::steady_clock::now() < deadline && !(firstMet && secondMet)) {
        firstMet = firstMet || Met(first->Lines(), kSpeed);
        secondMet = secondMet || Met(second->Lines(), kSpeed);
        ASSERT_TRUE(first->Running()) << first->HowItEnded() << ":\n" << first->Stderr();
        ASSERT_TRUE(second->Running()) << second->HowItEnded() << ":\n" << second->Stderr();
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(firstMet) << "the first cow never performed the meeting";
    EXPECT_TRUE(secondMet) << "the second cow never performed the meeting";

    for (CowProcess* cow : {first.get(), second.get()}) ExpectMeetMessagesInPairs(cow->Lines());
}

TEST(WineMeeting, MessagesFromAnotherProcessStartTheMeetingOnlyWhenTheyMatchTheMirroring) {
    constexpr int kSpeed = 10;  // slow: the cow stays far from the field's ends
    TestWindows windows;
    ASSERT_NE(windows.Open("field", 150, 400, 724, 200, "Field"), 0u);
    auto cow = StartCow({"--no-sound", "--speed", std::to_string(kSpeed)});
    // Landed and past the landing: an action of the general list runs.
    ASSERT_TRUE(cow->WaitFor(
        [](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface &&
                   (l.Int("frame") == 3 || l.Int("frame") == 4 || l.Int("frame") >= 100);
        },
        kRandomWalkDeadline))
        << cow->Stderr();

    // Posted to the window in even rounds, to its thread in odd ones.
    ExpectMeetingOnlyOnMatchingMessages(
        *cow, kSpeed,
        [](int round, int message) {
            std::vector<std::string> post{PostMessageExe()};
            if (round % 2 == 1) post.push_back("--thread");
            for (const std::string& a :
                 {std::string("Quorvel"), std::to_string(message), std::to_string(round), std::to_string(-round)})
                post.push_back(a);
            ASSERT_EQ(RunExe(post), 0) << "post_message.exe failed";
        },
        [](const TraceLine& line, int round) {
            EXPECT_EQ(line.Int("wparam"), round);
            EXPECT_EQ(line.Int("lparam"), -round);
            if (round % 2 == 1)
                EXPECT_EQ(line.Int("hwnd"), 0);
            else
                EXPECT_NE(line.Int("hwnd"), 0);
        });
}

// --- menu and closing ---------------------------------------------------------

// The cow's window is an ordinary program's window: a taskbar button (an
// application window, no tool window), not above everything. Wine has no
// taskbar: the styles that make one on Windows are read back from another
// Windows program. (The icon it is given is not read back: Wine answers
// WM_GETICON from another process with none.)
TEST(WineWindow, AnOrdinaryWindowWithATaskbarButton) {
    constexpr unsigned kTopmost = 0x8, kToolWindow = 0x80, kAppWindow = 0x40000;
    TestWindows windows;
    auto cow = StartCow({"--no-sound"});
    ASSERT_TRUE(cow->WaitFor(IsTick, kStateDeadline)) << cow->Stderr();
    std::istringstream answer(windows.Inspect("Quorvel"));
    std::string word;
    unsigned long exStyle = 0;
    ASSERT_TRUE(answer >> word >> exStyle && word == "window") << answer.str();
    EXPECT_EQ(exStyle & kTopmost, 0u);
    EXPECT_EQ(exStyle & kToolWindow, 0u);
    EXPECT_NE(exStyle & kAppWindow, 0u);
}

// Shift+F10 or the menu key: the system sends WM_CONTEXTMENU with the point
// (-1, -1), here posted from another process. The menu opens at the middle
// of the cow and works as from the mouse.
TEST(WineMenu, TheKeyboardOpensTheMenuAtTheCow) {
    constexpr int kWmContextMenu = 0x007B;
    TestDisplay display;
    auto cow = StartCow({"--no-sound", "--speed", "10"});
    std::optional<TraceLine> bottom;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(WaitAtBottom(*cow, bottom, window));
    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));  // far from the cow
    const auto before = display.ShownPopups(window);
    ASSERT_EQ(RunExe({PostMessageExe(), "Quorvel", std::to_string(kWmContextMenu), "0", "-1"}), 0);
    Window menu = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            for (Window w : display.ShownPopups(window))
                if (!before.count(w)) {
                    auto g = RootGeometry(w);
                    if (g && g->height > 20) menu = w;
                }
            return menu != 0;
        },
        kStateDeadline))
        << "no menu appeared";
    std::optional<WindowRect> g;
    ASSERT_TRUE(Eventually(
        [&] {
            auto first = RootGeometry(menu);
            std::this_thread::sleep_for(100ms);
            g = RootGeometry(menu);
            return first && g && first->x == g->x && first->y == g->y;
        },
        kStateDeadline));
    auto cowNow = RootGeometry(window);
    ASSERT_TRUE(cowNow);
    // The menu's corner at the middle of the cow's window (Wine keeps a
    // menu inside the screen, which can move it up from the bottom).
    EXPECT_EQ(g->x, cowNow->x + cowNow->width / 2);
    EXPECT_LE(g->y, cowNow->y + cowNow->height / 2);
    // Its first item, "&Aumenta velocità", works.
    ASSERT_TRUE(Click({g->x + g->width / 2, g->y + g->height / 6}, 1));
    auto faster =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("speed") == 6; }, kStateDeadline);
    EXPECT_TRUE(faster) << "the first item did not make the cow faster";
}

// --- high DPI ------------------------------------------------------------------

// The prefix's LogPixels, the DPI every Wine process started afterwards sees
// (a display at 200 %), put back to 96 when the test ends.
class PrefixDpi {
public:
    explicit PrefixDpi(int dpi) { ok_ = Set(dpi); }
    ~PrefixDpi() { Set(96); }
    PrefixDpi(const PrefixDpi&) = delete;
    PrefixDpi& operator=(const PrefixDpi&) = delete;
    bool ok() const { return ok_; }

private:
    static bool Set(int dpi) {
        return RunExe({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                       std::to_string(dpi), "/f"}) == 0;
    }
    bool ok_ = false;
};

// At 192 DPI the cow is drawn at scale 2: its window is twice the frame's
// size, and the engine's screen is half the display, so the cow rests on
// row 384 - 2. The information box is laid out at the DPI: its client
// area twice the 96-DPI size, its OK button where twice the place puts it.
TEST(WineHighDpi, TheCowAtScaleTwoAndTheBoxLaidOutAtTheDpi) {
    PrefixDpi dpi(192);
    ASSERT_TRUE(dpi.ok()) << "reg add failed";
    TestDisplay display;
    constexpr int kScale = 2;
    constexpr int kEngineBottom = kScreenHeight / kScale - 2;
    auto cow = StartCow({"--no-sound"});
    auto rests = cow->WaitFor(
        [](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface && l.Int("y") == kEngineBottom;
        },
        kStateDeadline);
    ASSERT_TRUE(rests) << "the cow never rested on the bottom of a half-size screen\n" << cow->Stderr();
    const unsigned long window = CowXWindow();
    ASSERT_NE(window, 0u);
    // At rest the landing's first frame (81 x 41) and the fall's (81 x 42
    // or 76 x 42) take turns; each pixel is 2 x 2.
    std::optional<WindowRect> g;
    EXPECT_TRUE(Eventually(
        [&] {
            g = RootGeometry(window);
            if (!g) return false;
            for (auto [w, h] : {std::pair{81, 41}, std::pair{81, 42}, std::pair{76, 42}})
                if (g->width == kScale * w && g->height == kScale * h) return true;
            return false;
        },
        kStateDeadline))
        << "the cow's window is " << (g ? std::to_string(g->width) + " x " + std::to_string(g->height) : "gone");

    ASSERT_EQ(RunExe({PostMessageExe(), "Quorvel", std::to_string(kWmClose)}), 0);
    const unsigned long box = FindWindowByTitle("Zezurozadez", kStateDeadline);
    ASSERT_NE(box, 0u) << "no information box\n" << cow->Stderr();
    auto client = RootGeometry(box);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->width, kScale * 293);
    EXPECT_EQ(client->height, kScale * 191);
    ASSERT_TRUE(Click({client->x + kScale * (112 + 37), client->y + kScale * (160 + 12)}, 1));
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the OK button was not where the DPI puts it";
    EXPECT_EQ(*status, 0) << cow->Stderr();
}

// WM_DPICHANGED (here posted from another process: Wine sends none, having
// one DPI for every monitor): the cow goes on at the new DPI's whole scale,
// on the engine's half-size screen; unless --scale fixed the scale. A meet
// message posted after it shows in the trace once both are handled.
TEST(WineHighDpi, TheCowFollowsADpiChangeUnlessScaleIsGiven) {
    constexpr int kWmDpiChanged = 0x02E0;
    constexpr int kMarker = 77;
    const std::string dpi192 = std::to_string((192 << 16) | 192);
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "--scale 1" : "the DPI's scale");
        std::vector<std::string> args{"--no-sound"};
        if (fixed) args.insert(args.end(), {"--scale", "1"});
        auto cow = StartCow(args);
        ASSERT_TRUE(cow->WaitFor(AtBottom, kStateDeadline)) << cow->Stderr();
        ASSERT_EQ(RunExe({PostMessageExe(), "Quorvel", std::to_string(kWmDpiChanged), dpi192, "0"}), 0);
        ASSERT_EQ(RunExe({PostMessageExe(), "Quorvel", "1424", std::to_string(kMarker), "0"}), 0);
        auto marker = cow->WaitFor([](const TraceLine& l) { return l.IsMessage() && l.Int("wparam") == kMarker; },
                                   kStateDeadline);
        ASSERT_TRUE(marker) << cow->Stderr();
        // Two steps after both messages.
        std::vector<TraceLine> after;
        ASSERT_TRUE(Eventually(
            [&] {
                after.clear();
                bool seen = false;
                for (const auto& line : cow->Lines()) {
                    if (line.IsMessage() && line.Int("wparam") == kMarker) seen = true;
                    if (seen && line.IsTick()) after.push_back(line);
                }
                return after.size() >= 2;
            },
            kStateDeadline));
        if (fixed) {
            for (const auto& tick : after)
                EXPECT_LE(std::abs(tick.Int("y") - kBottomY), 42) << "tick " << tick.Int("tick");
        } else {
            auto rests = cow->WaitFor(
                [&](const TraceLine& l) {
                    return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface &&
                           l.Int("y") == kScreenHeight / 2 - 2;
                },
                kStateDeadline);
            EXPECT_TRUE(rests) << "the cow did not go on at scale 2\n" << cow->Stderr();
            for (const auto& tick : after)
                EXPECT_LT(tick.Int("y"), kScreenHeight / 2) << "tick " << tick.Int("tick");
        }
    }
}

// --- start with Windows -------------------------------------------------------

// --autostart on writes the Run value with the program's full path, quoted,
// and the other options as Windows splits them back; off removes it. Read
// back with Wine's own reg.exe.
TEST(WineAutostart, OnWritesTheRunValueAndOffRemovesIt) {
    const std::string runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const auto query = [&] { return RunExeOutput({"reg", "query", runKey, "/v", "Quorvel"}); };
    // Appended piece by piece: GCC 12 warns (wrongly, -Wrestrict) about a
    // literal + a temporary string.
    std::string line = "\"";
    line += WindowsPath(QuorvelExe());
    line += "\" --speed 6 \"--trace=C:\\My Logs\\cow.log\"";

    auto on = RunExeOutput({QuorvelExe(), "--autostart", "on", "--speed", "6", "--trace=C:\\My Logs\\cow.log"});
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.output, "autostart on: wrote " + runKey + "\\Quorvel = " + line + "\n");
    auto written = query();
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_NE(written.output.find("REG_SZ"), std::string::npos) << written.output;
    EXPECT_NE(written.output.find(line), std::string::npos) << written.output;

    auto off = RunExeOutput({QuorvelExe(), "--autostart", "off"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.output, "autostart off: removed " + runKey + "\\Quorvel\n");
    EXPECT_NE(query().status, 0) << "the value is still there";

    auto again = RunExeOutput({QuorvelExe(), "--autostart", "off"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "autostart was already off: " + runKey + "\\Quorvel does not exist\n");
}

// --- hostile surroundings -------------------------------------------------------

// The resident memory of a process, in kB (0 when it is gone). The Windows
// program under Wine is the very process the loader was started as.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// For a minute chaos.exe opens, moves, restacks, hides and closes windows
// around the cow (some titled "Quorvel") and posts messages 1420 to 1427
// with random parameters to its window and its thread. The cow keeps
// walking, acts only on meet messages that match its mirroring, and its
// memory does not grow after the first quarter of the minute.
TEST(WineChaos, TheCowSurvivesAMinuteOfWindowsAndRandomMessages) {
    // Grown after the warm-up by at most this much: Wine's heaps settle in
    // steps of a few pages; a leak per message or window would pass it by
    // far (tens of thousands of both).
    constexpr long kMaxGrowthKb = 4096;
    auto cow = StartCow({"--no-sound", "--speed", "1"});
    ASSERT_TRUE(cow->WaitFor(IsTick, kStateDeadline)) << cow->Stderr();
    const unsigned seed = unsigned(std::random_device{}());
    std::cout << "chaos seed " << seed << "\n";

    auto warmUp = RunExeOutput({ChaosExe(), "15", std::to_string(seed)});
    ASSERT_EQ(warmUp.status, 0) << warmUp.output;
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
    const long before = ResidentKb(cow->Pid());
    auto chaos = RunExeOutput({ChaosExe(), "45", std::to_string(seed + 1)});
    ASSERT_EQ(chaos.status, 0) << chaos.output;
    std::cout << "chaos.exe: " << warmUp.output << "chaos.exe: " << chaos.output;
    ASSERT_TRUE(cow->Running()) << "the cow ended during the chaos (" << cow->HowItEnded() << "):\n"
                                << cow->Stderr();
    const long after = ResidentKb(cow->Pid());
    std::cout << "resident " << before << " kB after the warm-up, " << after << " kB at the end\n";
    EXPECT_LE(after - before, kMaxGrowthKb);

    int created = 0, posted = 0;
    std::istringstream counts(chaos.output);
    std::string word;
    counts >> word >> created >> word >> posted;
    EXPECT_GE(created, 20);
    EXPECT_GE(posted, 2000);

    // It goes on walking.
    const std::size_t now = cow->LineCount();
    EXPECT_TRUE(cow->WaitForFrom(now, IsTick, kStateDeadline)) << "no step after the chaos";
    // Only the meet messages reach the meeting, and only those matching
    // the mirroring start it. The meeting is the quick turn, whose third
    // step alone shows frame 101; the same turn at the end of a window
    // (place "at edge") needs no message. Every other one follows a
    // matching message within three steps.
    const auto lines = cow->Lines();
    int meetings = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        if (line.IsMessage()) {
            const auto message = line.Int("message");
            EXPECT_TRUE(message == kMeetMirrored || message == kMeetUnmirrored) << message;
            continue;
        }
        if (!IsMeetTick(line, 1) || line.Int("place") == zscreenmate::mpAtEdge) continue;
        ++meetings;
        bool matched = false;
        int ticks = 0;
        for (std::size_t j = i; j-- > 0 && ticks <= 3 && !matched;) {
            if (lines[j].IsTick()) ++ticks;
            matched = IsMatchingMeetMessage(lines[j]);
        }
        EXPECT_TRUE(matched) << "a meeting without a matching message before tick " << line.Int("tick");
    }
    std::cout << meetings << " meetings started\n";
}

// Bad external files with --external-res, in the cow's working folder: the
// message of the default error handling on standard error and in the error
// box, and the program goes on: once the box is answered, closing the cow
// shows the information box and ends the program with status 0.
struct BadFileCase {
    const char* name;
    const char* spoiled;  // the file made bad
    bool remove;          // removed, else replaced with text
    const char* message;
};

class WineBadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(WineBadFiles, ReportedAndTheProgramGoesOn) {
    namespace fs = std::filesystem;
    const BadFileCase& c = GetParam();
    const char* generatedVariable = std::getenv("QUORVEL_GENERATED");
    ASSERT_TRUE(generatedVariable) << "QUORVEL_GENERATED is not set";
    const fs::path generated = generatedVariable;
    const fs::path folder = fs::temp_directory_path() / ("quorvel-wine-bad-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int n : {1, 2, 3, 4, 100, 101, 102, 103, 104})
        fs::copy_file(generated / "win32" / ("frame_" + std::to_string(n) + ".bmp"),
                      folder / ("Img" + std::to_string(n) + ".BMP"));
    fs::copy_file(generated / "moo.wav", folder / "SOUND1.WAV");
    {
        // Sound goes nowhere: ALSA's null device.
        std::ofstream asoundrc(folder / ".asoundrc");
        asoundrc << "pcm.!default { type null }\n";
    }
    fs::remove(folder / c.spoiled);
    if (!c.remove) std::ofstream(folder / c.spoiled) << "This is a text file, not a picture of a cow.\n";

    TestDisplay display;
    TestWindows windows;
    ASSERT_NE(windows.Open("field", 150, 400, 724, 200, "Field"), 0u);
    std::vector<std::string> command{Wine64(), QuorvelExe(), "--trace", "--external-res", "--speed", "1"};
    auto cow = CowProcess::StartCommand(command, {{"HOME", folder.string()}}, folder.string());
    const std::string expected = std::string("quorvel: ") + c.message;
    EXPECT_TRUE(Eventually([&] { return cow->Stderr().find(expected) != std::string::npos || !cow->Running(); },
                           kRandomWalkDeadline))
        << "expected \"" << expected << "\" on standard error; got:\n"
        << cow->Stderr().substr(0, 4000);
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
    const unsigned long box = FindWindowByTitle("Quorvel - errore", kStateDeadline);
    ASSERT_NE(box, 0u) << "no error box";
    // The box answered, the cow is closed as usual.
    Xdotool("key --window " + std::to_string(box) + " Return");
    EXPECT_TRUE(Eventually([&] { return !display.Viewable(box); }, kStateDeadline)) << "the error box stayed";
    ASSERT_EQ(RunExe({PostMessageExe(), "Quorvel", std::to_string(kWmClose)}), 0);
    const unsigned long info = FindWindowByTitle("Zezurozadez", kStateDeadline);
    ASSERT_NE(info, 0u) << "no information box\n" << cow->Stderr();
    auto client = RootGeometry(info);
    ASSERT_TRUE(client);
    ASSERT_TRUE(Click({client->x + 112 + 37, client->y + 160 + 12}, 1));
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr();
    cow.reset();
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    ExternalRes, WineBadFiles,
    ::testing::Values(BadFileCase{"missing_frame", "Img2.BMP", true, "File Img2.BMP inesistente!"},
                      BadFileCase{"frame_that_is_no_bitmap", "Img2.BMP", false, "Not a bitmap file (Img2.BMP)"},
                      BadFileCase{"missing_sound", "SOUND1.WAV", true, "File SOUND1.WAV inesistente!"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- sound ------------------------------------------------------------------

// Wine plays through ALSA; an .asoundrc in the cow's HOME whose default
// device is a file takes the samples played.
TEST(WineSound, TheMooReachesTheAudioDevice) {
    const auto dir = std::filesystem::temp_directory_path() / ("quorvel-wine-sound-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto audio = dir / "audio.raw";
    {
        std::ofstream asoundrc(dir / ".asoundrc");
        asoundrc << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << audio.string()
                 << "\"\n  format \"raw\"\n}\n";
    }
    TestWindows windows;
    ASSERT_NE(windows.Open("field", 150, 400, 724, 200, "Field"), 0u);
    auto cow = StartCow({"--speed", "6"}, {{"HOME", dir.string()}});
    auto moo =
        cow->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("frame") == 104; }, kRandomWalkDeadline);
    ASSERT_TRUE(moo) << "no moo step within the time\n" << cow->Stderr();
    // Something other than silence reaches the file: the moo's samples.
    auto loud = [&] {
        std::ifstream in(audio, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::any_of(bytes.begin(), bytes.end(),
                           [](char b) { return b != 0 && static_cast<unsigned char>(b) != 128; });
    };
    EXPECT_TRUE(Eventually(loud, kStateDeadline)) << "no sound reached " << audio;
    cow.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
