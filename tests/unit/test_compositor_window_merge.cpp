// The merge of a compositor's windows with the X server's, and the choice
// of a source from the session's environment: plain C++, the compositor
// played by a source of the test's own, the X side by the hits it would
// report.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "desktop/x11/compositor/compositor_window_merge.h"
#include "desktop/x11/compositor/open_compositor_window_source.h"
#include "tests/support/fake_compositor_window_source.h"

namespace {

using desktop::kNoWindow;
using desktop::TPoint;
using desktop::TRect;
using desktop::WindowHandle;
using desktop::x11::CompositorSession;
using desktop::x11::CompositorWindow;
using desktop::x11::CompositorWindowMerge;
using desktop::x11::XWindowHit;

// The last field is the X window id; 0 marks a window that X does not know, and the merge has to
// make up a handle for it.
CompositorWindow Native(std::uint64_t id, TRect frame, std::string title = "native", bool shown = true) {
    return CompositorWindow{id, frame, std::move(title), shown, 0};
}

CompositorWindow XWayland(std::uint64_t id, std::uint32_t x11_window, TRect frame, bool shown = true) {
    return CompositorWindow{id, frame, "xwayland", shown, x11_window};
}

// X windows that XWayland hands out here: 0x200001 lies inside the
// top-level 0x200000 (as a client inside a frame would).
std::uint32_t TopLevelOf(std::uint32_t window) {
    if (window == 0x200001) return 0x200000;
    if (window >= 0x200000 && window < 0x300000) return window;
    // 0 stands for a window that the X server no longer knows, as 0x500000 does in a later test.
    return 0;
}

// Plays the compositor for the merge: a test lists windows from bottom to top with Show, then asks
// what lies at a point, adding the hits X would report there.
class CompositorMergeTest : public ::testing::Test {
protected:
    CompositorMergeTest() {
        auto owned = std::make_unique<FakeCompositorWindowSource>();
        // The plain pointer is taken before ownership moves into the merge. It stays usable for as
        // long as merge_ keeps the source.
        source_ = owned.get();
        merge_ = std::make_unique<CompositorWindowMerge>(std::move(owned));
    }

    void Show(std::vector<CompositorWindow> windows) {
        source_->Set(std::move(windows));
        // Setting the source's list is not enough: Update makes the merge take it over, and
        // TopLevelOf turns each listed X id into the top-level that X hits are reported with.
        merge_->Update(&TopLevelOf);
    }

    // The X hits run from the topmost down, and the flag in each one marks an override-redirect
    // window.
    WindowHandle At(int x, int y, std::vector<XWindowHit> x_hits = {}) const {
        return merge_->WindowAt(TPoint{x, y}, x_hits);
    }

    std::string TitleAt(int x, int y) const {
        const CompositorWindow* window = merge_->Find(At(x, y));
        // Find returns null for a handle that the compositor's list does not cover, which includes
        // kNoWindow.
        return window ? window->title : std::string("(none)");
    }

    FakeCompositorWindowSource* source_ = nullptr;
    std::unique_ptr<CompositorWindowMerge> merge_;
};

TEST_F(CompositorMergeTest, TheCompositorsOrderDecidesWhichWindowLiesAtAPoint) {
    // Two native windows overlapping on x 200..299.
    Show({Native(1, {100, 100, 300, 200}, "lower"), Native(2, {200, 150, 400, 250}, "upper")});
    // x 250 lies in both frames, so only the list order can decide. x 150 is left of the upper
    // window, and (350, 110) is above its top edge at 150.
    EXPECT_EQ(TitleAt(250, 160), "upper");
    EXPECT_EQ(TitleAt(150, 160), "lower");
    EXPECT_EQ(TitleAt(350, 110), "(none)");
    EXPECT_EQ(At(350, 110), kNoWindow);

    // The compositor raises the lower one.
    Show({Native(2, {200, 150, 400, 250}, "upper"), Native(1, {100, 100, 300, 200}, "lower")});
    EXPECT_EQ(TitleAt(250, 160), "lower");
}

TEST_F(CompositorMergeTest, HiddenWindowsLieNowhere) {
    // The hidden window is on top and has the same frame, so it must be passed over rather than
    // end the search with nothing found.
    Show({Native(1, {100, 100, 300, 200}, "shown"), Native(2, {100, 100, 300, 200}, "hidden", false)});
    EXPECT_EQ(TitleAt(150, 150), "shown");
}

TEST_F(CompositorMergeTest, OverrideRedirectXWindowsLieAboveTheCompositorsWindows) {
    Show({Native(1, {100, 100, 300, 200})});
    EXPECT_EQ(At(150, 150, {{0x400000, true}}), 0x400000u) << "another cow stands on the window";
    EXPECT_EQ(At(150, 150, {{0x400001, false}, {0x400000, true}}), 0x400000u)
        << "below a managed X window in X's order, it is still drawn on top";
}

TEST_F(CompositorMergeTest, AnXWaylandWindowTheCompositorListsIsOneWindowWithItsXHandle) {
    // The compositor's frame includes the title bar that X does not know.
    Show({XWayland(7, 0x200001, {100, 80, 300, 200})});
    // The compositor lists the client 0x200001 while X reports the frame window 0x200000. Both
    // lead to the same top-level, so the cow does not see two windows in one place.
    WindowHandle found = At(150, 150, {{0x200000, false}});
    EXPECT_EQ(found, 0x200000u) << "the X top-level, not a second handle";
    // No X hit is given here: y 85 is inside the compositor's frame, which starts at 80, and that
    // alone finds the window.
    EXPECT_EQ(At(150, 85), 0x200000u) << "the title bar belongs to it";
    const CompositorWindow* listed = merge_->Find(0x200000);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->frame, (TRect{100, 80, 300, 200}));
}

// KWin 6 lists an XWayland window without its X id: the probe's match (by
// frame and title) makes it one window with the X top-level all the same.
TEST_F(CompositorMergeTest, AnXWaylandWindowListedWithoutItsXIdIsOneWindowWithTheMatchingTopLevel) {
    CompositorWindow unnamed = XWayland(7, 0, {100, 80, 300, 200});
    unnamed.xwayland = true;
    CompositorWindow native = Native(8, {100, 80, 300, 200}, "xwayland");  // same frame and title, native
    CompositorWindow unmatched = XWayland(9, 0, {500, 80, 700, 200});
    unmatched.xwayland = true;
    std::vector<const CompositorWindow*> asked;
    source_->Set({native, unnamed, unmatched});
    merge_->Update(&TopLevelOf, [&](const CompositorWindow& window) -> std::uint32_t {
        asked.push_back(&window);
        return window.frame.Left == 100 ? 0x200000 : 0;
    });

    ASSERT_EQ(asked.size(), 2u) << "only the windows marked XWayland are matched";
    EXPECT_EQ(At(150, 150, {{0x200000, false}}), 0x200000u) << "the X top-level, not a second handle";
    const CompositorWindow* listed = merge_->Find(0x200000);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->id, 7u);
    // No match: a window of its own, as before.
    EXPECT_TRUE(CompositorWindowMerge::IsNativeHandle(At(600, 150)));

    // Two windows matched to one X top-level: the second is not that window.
    CompositorWindow twin = unnamed;
    twin.id = 10;
    source_->Set({unnamed, twin});
    merge_->Update(&TopLevelOf, [](const CompositorWindow&) -> std::uint32_t { return 0x200000; });
    ASSERT_NE(merge_->Find(0x200000), nullptr);
    EXPECT_EQ(merge_->Find(0x200000)->id, 7u);
    EXPECT_TRUE(CompositorWindowMerge::IsNativeHandle(At(150, 150))) << "the upper twin has a handle of its own";
}

TEST_F(CompositorMergeTest, AnXWindowTheCompositorHidesIsNotFoundThroughX) {
    // An X window on a workspace that is not shown stays mapped for X.
    Show({XWayland(7, 0x200005, {100, 100, 300, 200}, false)});
    // The list marks 0x200005 as not shown, which overrules X's hit. The next check shows that
    // only this hit is dropped and the search goes on below it.
    EXPECT_EQ(At(150, 150, {{0x200005, false}}), kNoWindow);
    EXPECT_EQ(At(150, 150, {{0x200005, false}, {0x200009, false}}), 0x200009u)
        << "an unlisted X window below it is found";
}

TEST_F(CompositorMergeTest, XWindowsTheCompositorDoesNotListLieBelowItsWindows) {
    Show({Native(1, {100, 100, 300, 200}, "native")});
    WindowHandle native = At(150, 150);
    ASSERT_TRUE(CompositorWindowMerge::IsNativeHandle(native));
    EXPECT_EQ(At(150, 150, {{0x200009, false}}), native) << "above X's own idea of the window at the point";
    // x 350 is outside the native frame, so X's hit is used when no compositor window covers the
    // point.
    EXPECT_EQ(At(350, 150, {{0x200009, false}}), 0x200009u);
}

TEST_F(CompositorMergeTest, NativeHandlesNeverNameAnXWindowAndAreNeverReused) {
    Show({Native(1, {0, 0, 100, 100}), Native(2, {200, 0, 300, 100})});
    WindowHandle first = At(50, 50);
    WindowHandle second = At(250, 50);
    EXPECT_TRUE(CompositorWindowMerge::IsNativeHandle(first));
    EXPECT_TRUE(CompositorWindowMerge::IsNativeHandle(second));
    // X window ids have 32 bits, so a handle above 0xffffffff can never be mistaken for one.
    EXPECT_GT(first, WindowHandle(0xffffffffu));
    EXPECT_NE(first, second);

    // Moved and restacked: the same window keeps its handle.
    Show({Native(2, {200, 0, 300, 100}), Native(1, {10, 10, 110, 110})});
    // Window 1 now starts at (10, 10) and has changed places in the list, but (50, 50) is still
    // inside it. The handle follows the compositor's id, not the frame or the order.
    EXPECT_EQ(At(50, 50), first);

    // Window 1 closes; a window the compositor gives the same id later is a
    // new window to the cow.
    Show({Native(2, {200, 0, 300, 100})});
    EXPECT_EQ(At(50, 50), kNoWindow);
    EXPECT_EQ(merge_->Find(first), nullptr) << "a closed window's handle names nothing";
    // Missing from a single update is enough to end a handle's life. Id 1 comes back with a fresh
    // handle, so code still holding the old one cannot take the new window for the closed one.
    Show({Native(2, {200, 0, 300, 100}), Native(1, {0, 0, 100, 100})});
    WindowHandle reopened = At(50, 50);
    EXPECT_NE(reopened, first);
    EXPECT_NE(reopened, second);
}

TEST_F(CompositorMergeTest, AnXWaylandWindowTheXServerNoLongerKnowsIsStillAWindow) {
    // Listed by the compositor a moment after X destroyed it.
    Show({XWayland(7, 0x500000, {100, 100, 300, 200})});
    // TopLevelOf answers 0 for 0x500000, so there is no X handle to use. The window gets a native
    // handle instead of vanishing from the search, although its X id is not 0.
    WindowHandle found = At(150, 150);
    EXPECT_TRUE(CompositorWindowMerge::IsNativeHandle(found));
    ASSERT_NE(merge_->Find(found), nullptr);
}

// The session kinds, from the environment.
struct SessionCase {
    std::map<std::string, std::string> env;
    CompositorSession expected;
};

TEST(CompositorSessionTest, TheEnvironmentNamesTheSession) {
    // WAYLAND_DISPLAY is looked at first, and an empty value counts as unset; without it the other
    // variables do not matter. XDG_CURRENT_DESKTOP is compared by whole entries between colons, so
    // "ubuntu:GNOME" is GNOME but "GNOME-Flashback" is not.
    const SessionCase cases[] = {
        {{}, CompositorSession::kX11},
        {{{"SWAYSOCK", "/run/sway.sock"}}, CompositorSession::kX11},  // i3 or sway's X11 leftovers
        {{{"WAYLAND_DISPLAY", ""}}, CompositorSession::kX11},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}}, CompositorSession::kSway},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"I3SOCK", "/run/i3.sock"}}, CompositorSession::kSway},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, CompositorSession::kKde},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, CompositorSession::kGnome},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME-Flashback"}},
         CompositorSession::kUnknown},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, CompositorSession::kUnknown},
    };
    for (const SessionCase& c : cases) {
        std::ostringstream env;
        for (const auto& [name, value] : c.env) env << name << "=" << value << " ";
        SCOPED_TRACE(env.str());
        // Behaves like getenv, with null for an unset name. The returned text belongs to the
        // case's map, which outlives the call.
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(desktop::x11::DetectCompositorSession(lookup), c.expected);
    }
}

TEST(CompositorSessionTest, ADesktopThatShowsNoWindowsIsToldOnceAndX11IsNot) {
    std::map<std::string, std::string> env{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "weston"}};
    auto lookup = [&](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    std::ostringstream messages;
    EXPECT_EQ(desktop::x11::OpenCompositorWindowSource(lookup, messages), nullptr);
    // Comparing the whole text proves that the message came exactly once, with a single line end.
    EXPECT_EQ(messages.str(), std::string(desktop::x11::kNoNativeWindowsMessage) + "\n");

    // The lookup reads env by reference, so from here on it describes an X11 session, where a
    // missing source is normal and needs no message.
    env.erase("WAYLAND_DISPLAY");
    std::ostringstream none;
    EXPECT_EQ(desktop::x11::OpenCompositorWindowSource(lookup, none), nullptr);
    EXPECT_EQ(none.str(), "");
}

}  // namespace
