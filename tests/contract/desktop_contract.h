// The rules every desktop keeps, written once and run against each: the
// in-memory desktop (contract_sim.cpp), X11 on Xvfb with and without a window
// manager (contract_x11.cpp), and Windows under Wine on Xvfb
// (contract_win32.cpp, in the 64-bit Windows build).
//
// To run the suite on another desktop, implement ContractDesktop for it (the
// application object, a way to run its loop until a state holds, one window
// of the program, the window probe, and windows of another program opened
// and closed on command), and instantiate the suite with a factory:
//
//   std::unique_ptr<ContractDesktop> MakeWin32() { return std::make_unique<Win32ContractDesktop>(); }
//   INSTANTIATE_TEST_SUITE_P(Win32, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeWin32)));
//
// RunUntil runs the desktop's own loop with a short polling timer, as
// contract_x11.cpp and contract_win32.cpp do. Another program's windows come
// from a helper process that makes them on command (xfixture on X11,
// test_windows.exe on Windows), so the probe meets them as it would real ones.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/main_form.h"
#include "desktop/region.h"
#include "desktop/timer.h"
#include "desktop/types.h"
#include "desktop/window_probe.h"

namespace desktop::contract {

// What a window of another program is like: the kinds are those every
// desktop can make.
enum class OtherKind {
    Plain,      // an ordinary top-level window
    Popup,      // a pop-up (on X11: override-redirect, as menus are)
    Maximized,  // maximised both ways
};

struct OtherWindow {
    std::string name;   // one word naming it within the test
    TRect rect;         // where it is asked for, on the screen
    std::string title;  // empty: the name
    OtherKind kind = OtherKind::Plain;
    std::string owner;  // the name of its owner; empty: none
    // A rectangle cut out of its shape, in the window's own pixels.
    std::optional<TRect> hole;
    bool shown = true;  // false: made but never shown
};

// A helper program's words for the options of a window it is asked to
// make: "NAME X Y WIDTH HEIGHT" and then the options in these words.
struct HelperWords {
    const char* popup;   // an OtherKind::Popup
    const char* owner;   // followed by "=" and the owner's name
    const char* hidden;  // a window made but never shown
};

// The line that asks a helper program for `other`.
inline std::string HelperCreateLine(const OtherWindow& other, const HelperWords& words) {
    std::ostringstream line;
    line << other.name << ' ' << other.rect.Left << ' ' << other.rect.Top << ' '
         << other.rect.Right - other.rect.Left << ' ' << other.rect.Bottom - other.rect.Top;
    if (other.kind == OtherKind::Popup) line << ' ' << words.popup;
    if (other.kind == OtherKind::Maximized) line << " maximized";
    if (!other.owner.empty()) line << ' ' << words.owner << '=' << other.owner;
    if (const auto& hole = other.hole)
        line << " hole=" << hole->Left << ',' << hole->Top << ',' << hole->Right - hole->Left << ','
             << hole->Bottom - hole->Top;
    if (!other.shown) line << ' ' << words.hidden;
    if (!other.title.empty()) line << " title=" << other.title;
    return line.str();
}

// An open window of another program, as the probe names it.
struct OpenedWindow {
    WindowHandle handle = kNoWindow;  // the top-level the probe reports
    TRect client;                     // where the window's own pixels came to be on the screen
};

// One desktop under test.
class ContractDesktop {
public:
    virtual ~ContractDesktop() = default;
    virtual Application& App() = 0;
    // Runs the desktop's loop (its timers and its message queue) until
    // done() holds; false when it did not within a generous deadline.
    virtual bool RunUntil(const std::function<bool()>& done) = 0;
    // A window of this program, for messages addressed to it.
    virtual WindowHandle OwnWindow() = 0;
    // The form of that window, shown.
    virtual MainForm& OwnForm() = 0;
    // The probe the program asks about the desktop's windows.
    virtual WindowProbe& Probe() = 0;
    // Opens a window of another program and returns once it is shown (when
    // it is to be shown).
    // Windows opened later are stacked above earlier ones.
    virtual OpenedWindow OpenWindow(const OtherWindow& window) = 0;
    // Closes it; returns once it is gone from the screen.
    virtual void CloseWindow(const std::string& name) = 0;
};

using ContractDesktopFactory = std::function<std::unique_ptr<ContractDesktop>()>;

class DesktopContract : public ::testing::TestWithParam<ContractDesktopFactory> {
protected:
    void SetUp() override { desk = GetParam()(); }
    void TearDown() override {
        if (desk) desk->App().SetOnMessage(nullptr);
    }
    std::unique_ptr<ContractDesktop> desk;
};

// Posted messages reach the hook in the order posted, never inside the
// posting call, with Handled starting false; a message posted to no window
// comes to the program's own queue with no window named. The hook sees
// every message the loop takes (on Windows timers and paints too), so only
// the test's own are counted.
constexpr bool IsOurs(std::uint32_t message) { return message == 1424 || message == 1425; }

TEST_P(DesktopContract, PostedMessagesReachTheHookInOrderAndLater) {
    Application& app = desk->App();
    std::vector<TMsg> received;
    bool handledCameInTrue = false;
    app.SetOnMessage([&](TMsg& msg, bool& handled) {
        handledCameInTrue |= handled;
        if (IsOurs(msg.message)) received.push_back(msg);
    });
    app.PostMessage(kNoWindow, 1424, 0, 0);
    app.PostMessage(desk->OwnWindow(), 1425, 1, 7);
    EXPECT_TRUE(received.empty()) << "delivered inside the posting call";
    ASSERT_TRUE(desk->RunUntil([&] { return received.size() >= 2; })) << "waited for two messages";
    EXPECT_EQ(received[0].hwnd, kNoWindow);
    EXPECT_EQ(received[0].message, 1424u);
    EXPECT_EQ(received[1].hwnd, desk->OwnWindow());
    EXPECT_EQ(received[1].message, 1425u);
    EXPECT_EQ(received[1].wParam, 1);
    EXPECT_EQ(received[1].lParam, 7);
    EXPECT_FALSE(handledCameInTrue);
}

// There is one hook: setting another replaces it.
TEST_P(DesktopContract, TheMessageHookIsASingleSlot) {
    Application& app = desk->App();
    int first = 0, second = 0;
    app.SetOnMessage([&](TMsg& msg, bool&) { first += IsOurs(msg.message); });
    app.SetOnMessage([&](TMsg& msg, bool&) { second += IsOurs(msg.message); });
    EXPECT_TRUE(app.HasOnMessage());
    app.PostMessage(kNoWindow, 1424, 0, 0);
    ASSERT_TRUE(desk->RunUntil([&] { return second == 1; })) << "waited for the message";
    EXPECT_EQ(first, 0);
    app.SetOnMessage(nullptr);
    EXPECT_FALSE(app.HasOnMessage());
}

// A timer ticks while enabled, keeps the interval it was given, and does
// not tick while disabled or with an interval of 0.
TEST_P(DesktopContract, TimersTickOnlyWhileEnabledWithAnInterval) {
    Application& app = desk->App();
    int ticks = 0, idle = 0, zero = 0, clock = 0;
    auto timer = app.CreateTimer([&] { ++ticks; });
    auto disabled = app.CreateTimer([&] { ++idle; });
    auto zeroInterval = app.CreateTimer([&] { ++zero; });
    auto reference = app.CreateTimer([&] { ++clock; });
    timer->SetInterval(20);
    EXPECT_EQ(timer->Interval(), 20);
    EXPECT_TRUE(timer->Enabled());
    disabled->SetInterval(20);
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->Enabled());
    zeroInterval->SetInterval(0);
    reference->SetInterval(20);
    ASSERT_TRUE(desk->RunUntil([&] { return ticks >= 3 && clock >= 5; })) << "waited for ticks";
    EXPECT_EQ(idle, 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(timer->Interval(), 20);
}

// The probe, brought up to date, finds `expected` at `point`: waits for that
// state and says what it found instead when it never came.
inline ::testing::AssertionResult ProbeFinds(ContractDesktop& desk, TPoint point, WindowHandle expected) {
    WindowProbe& probe = desk.Probe();
    WindowHandle found = kNoWindow;
    if (desk.RunUntil([&] {
            probe.BeginProbes();
            found = probe.WindowFromPoint(point);
            return found == expected;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for window " << expected << " at (" << point.X << ", "
                                         << point.Y << "); the probe found " << found;
}

// The probe, brought up to date, sees the window shown.
inline ::testing::AssertionResult ProbeSees(ContractDesktop& desk, const OpenedWindow& window) {
    WindowProbe& probe = desk.Probe();
    TRect rect;
    if (desk.RunUntil([&] {
            probe.BeginProbes();
            return probe.GetWindowRect(window.handle, rect) && probe.IsWindowVisible(window.handle);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for the probe to see window " << window.handle << " shown";
}

inline TPoint At(const OpenedWindow& window, std::int32_t x, std::int32_t y) {
    return {window.client.Left + x, window.client.Top + y};
}

// The topmost window holding a point is found: the later of two overlapping
// windows where both lie, the earlier where only it lies, and the earlier
// again where the later was once that has closed.
TEST_P(DesktopContract, TheTopmostWindowAtAPointIsFound) {
    const OpenedWindow back = desk->OpenWindow({.name = "back", .rect = {300, 200, 700, 500}});
    const OpenedWindow front = desk->OpenWindow({.name = "front", .rect = {400, 300, 600, 450}});
    const TPoint inBoth = At(front, 100, 75);
    EXPECT_TRUE(ProbeFinds(*desk, inBoth, front.handle));
    EXPECT_TRUE(ProbeFinds(*desk, {back.client.Left + 20, back.client.Bottom - 20}, back.handle));
    EXPECT_TRUE(ProbeFinds(*desk, {back.client.Left + 20, back.client.Bottom + 40}, kNoWindow))
        << "below them lies the bare desktop";
    desk->CloseWindow("front");
    EXPECT_TRUE(ProbeFinds(*desk, inBoth, back.handle)) << "the window below once the top one has closed";
}

// The pixels cut out of a window's shape are not part of it: a point in the
// hole finds the window below, to the pixel.
TEST_P(DesktopContract, APointInAShapedWindowsHoleFindsTheWindowBelow) {
    const OpenedWindow back = desk->OpenWindow({.name = "below", .rect = {300, 200, 700, 500}});
    const OpenedWindow shaped = desk->OpenWindow({.name = "shaped",
                                                  .rect = {350, 250, 550, 450},
                                                  .kind = OtherKind::Popup,
                                                  .hole = TRect{50, 50, 150, 150}});
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 100, 100), back.handle)) << "the middle of the hole";
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 10, 10), shaped.handle));
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 49, 100), shaped.handle)) << "the column left of the hole";
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 50, 100), back.handle)) << "the hole's first column";
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 149, 149), back.handle)) << "the hole's last pixel";
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 150, 100), shaped.handle)) << "the column right of the hole";
    EXPECT_TRUE(ProbeFinds(*desk, At(shaped, 100, 150), shaped.handle)) << "the row below the hole";
}

// An owned window's parent is its owner; a window with no owner has none.
TEST_P(DesktopContract, AnOwnedWindowsParentIsItsOwner) {
    const OpenedWindow owner = desk->OpenWindow({.name = "owner", .rect = {300, 200, 600, 400}});
    const OpenedWindow owned = desk->OpenWindow({.name = "owned", .rect = {450, 300, 650, 450}, .owner = "owner"});
    ASSERT_TRUE(ProbeSees(*desk, owner));
    ASSERT_TRUE(ProbeSees(*desk, owned));
    WindowProbe& probe = desk->Probe();
    EXPECT_EQ(probe.GetParent(owned.handle), owner.handle);
    EXPECT_EQ(probe.GetParent(owner.handle), kNoWindow);
}

// The program's own window is found like any other: where it lies, at its
// new place as soon as it has moved, and not in the hole of its shape.
TEST_P(DesktopContract, TheProgramsOwnWindowIsFoundWithinItsShape) {
    MainForm& form = desk->OwnForm();
    form.SetLeft(760);
    form.SetTop(520);
    form.SetWidth(120);
    form.SetHeight(100);
    EXPECT_TRUE(ProbeFinds(*desk, {770, 530}, desk->OwnWindow()));
    form.SetLeft(780);
    EXPECT_TRUE(ProbeFinds(*desk, {790, 530}, desk->OwnWindow())) << "at its new place";
    EXPECT_TRUE(ProbeFinds(*desk, {770, 530}, kNoWindow)) << "where it was";
    // The window minus the 40 x 40 square at (40, 30).
    const Region holed{{{0, 0, 120, 30}, {0, 70, 120, 100}, {0, 30, 40, 70}, {80, 30, 120, 70}}};
    form.SetShape(&holed);
    EXPECT_TRUE(ProbeFinds(*desk, {780 + 60, 520 + 50}, kNoWindow)) << "in the hole";
    EXPECT_TRUE(ProbeFinds(*desk, {780 + 39, 520 + 50}, desk->OwnWindow())) << "left of the hole";
    EXPECT_TRUE(ProbeFinds(*desk, {780 + 80, 520 + 50}, desk->OwnWindow())) << "right of the hole";
}

// A window never shown is not found where it would lie, and is not visible.
TEST_P(DesktopContract, AHiddenWindowIsNotFound) {
    const OpenedWindow back = desk->OpenWindow({.name = "seen", .rect = {300, 200, 700, 500}});
    const OpenedWindow hidden = desk->OpenWindow({.name = "hidden", .rect = {400, 300, 600, 450}, .shown = false});
    const OpenedWindow front = desk->OpenWindow({.name = "atop", .rect = {350, 250, 450, 350}});
    EXPECT_TRUE(ProbeFinds(*desk, At(front, 50, 50), front.handle)) << "a shown window above";
    EXPECT_TRUE(ProbeFinds(*desk, At(hidden, 150, 100), back.handle)) << "through the hidden window";
    EXPECT_FALSE(desk->Probe().IsWindowVisible(hidden.handle));
    EXPECT_TRUE(desk->Probe().IsWindowVisible(back.handle));
}

// A title comes back whole up to 255 bytes and cut to its first 255 bytes
// beyond, as a C string: a NUL byte ends it.
TEST_P(DesktopContract, TitlesComeBackCutTo255Bytes) {
    using namespace std::string_literals;
    std::string exactly255(255, 'a');
    exactly255.replace(250, 5, "12345");
    std::string over255(300, 'b');
    over255.replace(250, 10, "0123456789");
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"Stalla", "Stalla"},
        {"Mucca \xC3\xA8 qui", "Mucca \xC3\xA8 qui"},
        {exactly255, exactly255},
        {over255, over255.substr(0, 255)},
        {std::string(256, 'c'), std::string(255, 'c')},
        {"Fieno\0Paglia"s, "Fieno"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("a title of " + std::to_string(c.title.size()) + " bytes");
        const std::string name = "titled" + std::to_string(n++);
        const OpenedWindow window =
            desk->OpenWindow({.name = name, .rect = {300, 200, 500, 300}, .title = c.title});
        ASSERT_TRUE(ProbeSees(*desk, window));
        EXPECT_EQ(desk->Probe().GetWindowText(window.handle), c.expected);
        desk->CloseWindow(name);
    }
}

// The style bits callers look at, as they look at them: WS_CHILD and
// WS_MAXIMIZE each alone, WS_POPUPWINDOW only with all three of its bits
// (an ordinary window with a caption has two of them on Windows).
struct StyleSeen {
    bool child = false, popup = false, maximized = false;
    friend bool operator==(const StyleSeen&, const StyleSeen&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StyleSeen& seen) {
        return out << "{child " << seen.child << ", pop-up " << seen.popup << ", maximised " << seen.maximized
                   << "}";
    }
};

inline StyleSeen SeenIn(std::uint32_t style) {
    return {(style & WS_CHILD) != 0, (style & WS_POPUPWINDOW) == WS_POPUPWINDOW, (style & WS_MAXIMIZE) != 0};
}

// A pop-up has the WS_POPUPWINDOW bits, a maximised window WS_MAXIMIZE, a
// plain window neither; no top-level window is a child.
TEST_P(DesktopContract, StyleBitsTellPopupsAndMaximisedWindows) {
    const struct {
        OtherKind kind;
        StyleSeen seen;
        const char* name;
    } cases[] = {
        {OtherKind::Plain, {}, "styled_plain"},
        {OtherKind::Popup, {.popup = true}, "styled_popup"},
        {OtherKind::Maximized, {.maximized = true}, "styled_maximized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedWindow window =
            desk->OpenWindow({.name = c.name, .rect = {300, 200, 500, 350}, .kind = c.kind});
        ASSERT_TRUE(ProbeSees(*desk, window));
        EXPECT_EQ(SeenIn(desk->Probe().GetWindowStyle(window.handle)), c.seen);
        desk->CloseWindow(c.name);
    }
}

// Where the cow lands and where it stands agree: whatever rectangle the
// probe gives for a window, a point anywhere on its top row finds that
// window (or one stacked above it), and the row above it and the points just
// past its ends do not. A window reported larger than the point test finds
// it (an invisible margin, a caption the point test does not see) would
// have the cow land on a row where it then finds nothing under its feet.
inline ::testing::AssertionResult TopRowAgrees(ContractDesktop& desk, WindowHandle window,
                                               const std::vector<WindowHandle>& above) {
    WindowProbe& probe = desk.Probe();
    std::ostringstream fault;
    auto agrees = [&] {
        fault.str("");
        probe.BeginProbes();
        TRect rect;
        if (!probe.GetWindowRect(window, rect)) {
            fault << "no rectangle";
            return false;
        }
        const std::int32_t middle = (rect.Left + rect.Right) / 2;
        for (std::int32_t x : {rect.Left, rect.Left + 1, middle, rect.Right - 2, rect.Right - 1}) {
            const WindowHandle found = probe.WindowFromPoint({x, rect.Top});
            if (found == window || std::find(above.begin(), above.end(), found) != above.end()) continue;
            fault << "the rectangle is (" << rect.Left << ", " << rect.Top << ", " << rect.Right << ", "
                  << rect.Bottom << ") and its top row at x " << x << " finds window " << found;
            return false;
        }
        for (TPoint outside : {TPoint{rect.Left - 1, rect.Top}, TPoint{rect.Right, rect.Top},
                               TPoint{middle, rect.Top - 1}}) {
            if (probe.WindowFromPoint(outside) != window) continue;
            fault << "the rectangle is (" << rect.Left << ", " << rect.Top << ", " << rect.Right << ", "
                  << rect.Bottom << ") and the window is found outside it at (" << outside.X << ", "
                  << outside.Y << ")";
            return false;
        }
        return true;
    };
    if (desk.RunUntil(agrees)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for the top row of window " << window
                                         << " to agree with the point test; " << fault.str();
}

// A window partly under another, the one over it, and a pop-up: each one's
// top row is where the point test finds it.
TEST_P(DesktopContract, TheTopRowOfAWindowsRectangleFindsTheWindow) {
    const OpenedWindow under = desk->OpenWindow({.name = "under", .rect = {300, 250, 650, 500}});
    const OpenedWindow over = desk->OpenWindow({.name = "over", .rect = {500, 200, 750, 400}});
    const OpenedWindow popup =
        desk->OpenWindow({.name = "menu", .rect = {200, 550, 400, 650}, .kind = OtherKind::Popup});
    EXPECT_TRUE(TopRowAgrees(*desk, under.handle, {over.handle})) << "the window partly covered";
    EXPECT_TRUE(TopRowAgrees(*desk, over.handle, {})) << "the window over it";
    EXPECT_TRUE(TopRowAgrees(*desk, popup.handle, {})) << "the pop-up";
}

// A window that closes after the program has learnt its handle answers as
// gone to every question: no rectangle, empty title, style 0, not shown, no
// parent, and it is no longer found at its place. A window it owned names
// no parent any more (on Windows it has closed with its owner).
TEST_P(DesktopContract, AWindowThatVanishedAnswersAsGone) {
    desk->OpenWindow({.name = "keeper", .rect = {600, 200, 700, 300}});
    const OpenedWindow window =
        desk->OpenWindow({.name = "vanishing", .rect = {300, 200, 500, 350}, .title = "Fieno", .owner = "keeper"});
    const OpenedWindow orphan =
        desk->OpenWindow({.name = "orphan", .rect = {600, 400, 700, 500}, .owner = "vanishing"});
    const TPoint middle = At(window, 100, 75);
    ASSERT_TRUE(ProbeFinds(*desk, middle, window.handle));
    ASSERT_TRUE(ProbeSees(*desk, orphan));
    WindowProbe& probe = desk->Probe();
    ASSERT_EQ(probe.GetWindowText(window.handle), "Fieno");
    ASSERT_EQ(probe.GetParent(orphan.handle), window.handle);
    desk->CloseWindow("vanishing");
    TRect rect{1, 2, 3, 4};
    ASSERT_TRUE(desk->RunUntil([&] {
        probe.BeginProbes();
        return !probe.GetWindowRect(window.handle, rect);
    })) << "waited for the probe to see the window gone";
    EXPECT_EQ(probe.GetWindowText(window.handle), "");
    EXPECT_EQ(probe.GetWindowStyle(window.handle), 0u);
    EXPECT_FALSE(probe.IsWindowVisible(window.handle));
    EXPECT_EQ(probe.GetParent(window.handle), kNoWindow);
    EXPECT_NE(probe.WindowFromPoint(middle), window.handle);
    EXPECT_EQ(probe.GetParent(orphan.handle), kNoWindow);
}

}  // namespace desktop::contract
