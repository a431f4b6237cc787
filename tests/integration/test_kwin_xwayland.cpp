// An X program's window on a headless KWin (with-kwin.sh), as the cow's
// window probe sees it: one window, the X top-level, with the frame KWin
// gives it. KWin 5.27's script tells the X window's id; KWin 6's tells none,
// and the probe takes the X top-level with the same frame and title.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "desktop/x11/compositor/compositor_window_merge.h"
#include "desktop/x11/compositor/open_compositor_window_source.h"
#include "desktop/x11/x11_window_probe.h"
#include "tests/integration/state_deadline.h"
#include "tests/integration/xfixture_client.h"

namespace {

using namespace std::chrono_literals;
using desktop::kNoWindow;
using desktop::TPoint;
using desktop::WindowHandle;
using desktop::x11::CompositorWindow;
using desktop::x11::CompositorWindowMerge;
using desktop::x11::CompositorWindowSource;
using desktop::x11::X11WindowProbe;

constexpr const char* kTitle = "quorvel-x-shelf";

// KWin's entries titled kTitle in the source's last list.
int Listed(const CompositorWindowSource& source, CompositorWindow* found) {
    int count = 0;
    for (const CompositorWindow& window : source.Windows())
        if (window.title == kTitle) {
            ++count;
            *found = window;
        }
    return count;
}

TEST(KWinXWayland, AnXProgramsWindowIsOneWindowWithItsXTopLevel) {
    XFixtureClient fixture(XFIXTURE_PATH);
    fixture.Create(std::string("shelf 300 200 400 300 title=") + kTitle);

    X11WindowProbe probe(nullptr);
    auto owned = desktop::x11::OpenCompositorWindowSource(
        desktop::x11::XRootSize{probe.ScreenWidth(), probe.ScreenHeight()});
    ASSERT_NE(owned, nullptr) << "no KWin window source in this session";
    const CompositorWindowSource& source = *owned;
    probe.UseCompositorWindows(std::move(owned));

    CompositorWindow listed;
    const auto deadline = std::chrono::steady_clock::now() + kStateDeadline;
    int count = 0;
    while ((count = Listed(source, &listed)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        probe.BeginProbes();
    }
    ASSERT_EQ(count, 1) << "waited for KWin's script to list the X window titled " << kTitle << " once";
    EXPECT_TRUE(listed.x11_window != 0 || listed.xwayland)
        << "KWin's script reports the window as a native one";

    // The point below the title bar, where both X and KWin hold the window.
    const TPoint inside{(listed.frame.Left + listed.frame.Right) / 2, (listed.frame.Top + listed.frame.Bottom) / 2};
    WindowHandle at = kNoWindow;
    // The X side may trail KWin's report by a moment (the frame mapped).
    while (std::chrono::steady_clock::now() < deadline) {
        probe.BeginProbes();
        at = probe.WindowFromPoint(inside);
        if (at != kNoWindow && !CompositorWindowMerge::IsNativeHandle(at)) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(at, kNoWindow) << "no window at the X window's middle";
    EXPECT_FALSE(CompositorWindowMerge::IsNativeHandle(at))
        << "KWin's entry was taken for a second, native window above the X one";
    EXPECT_EQ(probe.GetWindowText(at), kTitle);
    desktop::TRect rect;
    ASSERT_TRUE(probe.GetWindowRect(at, rect));
    EXPECT_EQ(rect, listed.frame) << "the window's frame is KWin's";
}

}  // namespace
