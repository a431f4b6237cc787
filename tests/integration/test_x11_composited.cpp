// The mate's window on a screen that a compositing manager (picom) puts
// together: a 32-bit window with an alpha channel and a colormap of its
// own, the XShape shapes still on it, and on the screen the window of
// another client showing through around the cow instead of black. Run with
// the compositor on an X server:
//   tests/integration/with-x.sh --compositor build/tests/test_x11_composited
#include <gtest/gtest.h>

#include "tests/integration/x11_host_support.h"

#include "desktop/x11/window_visual.h"

namespace desktop::x11 {
namespace {

// Polls another client's view until it holds; the compositor works on its
// own time, so there is no request to wait for.
bool WaitForState(const std::function<bool()>& holds) {
    const auto deadline = Clock::now() + kStateDeadline;
    while (!holds()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The compositing manager takes the screen's selection once it has started.
bool CompositorRuns(const OtherClient& other) {
    return XGetSelectionOwner(*other, other.AtomOf("_NET_WM_CM_S0")) != None;
}

TEST(X11Composited, TheScreenCountsAsComposited) {
    OtherClient other;
    ASSERT_TRUE(WaitForState([&] { return CompositorRuns(other); })) << "no compositing manager came";
    EXPECT_TRUE(ScreenIsComposited(*other, 0, false));
    WindowVisual visual = WindowVisual::ForScreen(*other, 0);
    EXPECT_TRUE(visual.HasAlpha());
    EXPECT_EQ(visual.Depth(), 32);
}

// A window of another client in one solid colour, and the mate's window on
// it with a frame whose outline leaves holes: a ring of pixels round the
// edge and a square in the middle.
class CowOnABackdrop : public ::testing::Test {
protected:
    static constexpr int kLeft = 200, kTop = 150, kSize = 40;
    static constexpr unsigned long kBackdrop = 0x3070B0;  // as the server's pixel: red 0x30, blue 0xB0
    static constexpr TColor kCow = RGB(250, 240, 10);

    static bool Inside(int x, int y) {
        const bool ring = x < 4 || y < 4 || x >= kSize - 4 || y >= kSize - 4;
        const bool middle = x >= 16 && x < 24 && y >= 16 && y < 24;
        return !ring && !middle;
    }
    static Region Outline() {
        Region region;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (Inside(x, y)) region.rects.push_back({x, y, x + 1, y + 1});
        return region;
    }

    void SetUp() override {
        ASSERT_TRUE(WaitForState([&] { return CompositorRuns(other); })) << "no compositing manager came";
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kBackdrop;
        backdrop = XCreateWindow(*other, DefaultRootWindow(*other), kLeft - 50, kTop - 50, kSize + 100,
                                 kSize + 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        XMapWindow(*other, backdrop);
        XSync(*other, False);
    }
    void TearDown() override {
        if (backdrop) XDestroyWindow(*other, backdrop);
        XSync(*other, False);
    }

    // The screen's pixel at (x, y) as the compositor last painted it.
    unsigned long ScreenPixel(int x, int y) const {
        XImage* image = XGetImage(*other, DefaultRootWindow(*other), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // The cow's colour inside the outline, the backdrop's in its holes and
    // beside it, as the compositor shows them on the screen.
    void ExpectCowOnTheBackdrop(int left, int top) const {
        const unsigned long cow = 0xFAF00A;
        ASSERT_TRUE(WaitForState([&] { return ScreenPixel(left + 10, top + 10) == cow; }))
            << "the compositor never showed the cow; the screen has " << std::hex
            << ScreenPixel(left + 10, top + 10);
        struct Probe {
            const char* where;
            int x, y;
            unsigned long pixel;
        };
        const Probe probes[] = {
            {"in the outline", 10, 10, cow},          {"in the outline, far corner", 35, 35, cow},
            {"the ring, top left", 0, 0, kBackdrop},  {"the ring, bottom right", 39, 39, kBackdrop},
            {"the ring, left", 2, 20, kBackdrop},     {"the hole in the middle", 20, 20, kBackdrop},
            {"beside the window", -5, 20, kBackdrop},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(ScreenPixel(left + p.x, top + p.y), p.pixel) << p.where << std::hex;
    }

    OtherClient other;
    Window backdrop = 0;
};

TEST_F(CowOnABackdrop, AroundTheCowTheWindowBelowShowsThroughAndTheShapeStays) {
    ShownForm shown(kLeft, kTop, kSize + 30, kSize + 20);
    shown.form.SetWidth(kSize);
    shown.form.SetHeight(kSize);
    const Window window = Window(shown.form.Handle());
    const Region outline = Outline();
    shown.form.SetShape(&outline);
    Bitmap frame(kSize, kSize, RGB(0, 0, 0));  // black wherever the outline leaves a hole
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (Inside(x, y)) frame.SetPixel(x, y, kCow);
    shown.form.Draw(frame);
    ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(*other, window, &attributes));
    EXPECT_EQ(attributes.depth, 32);
    EXPECT_NE(attributes.colormap, DefaultColormap(*other, 0));
    // Clicks and other mates' probes still go by the outline.
    std::set<std::pair<int, int>> outlinePixels;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (Inside(x, y)) outlinePixels.insert({x, y});
    EXPECT_EQ(Pixels(ServerShape(other, window, ShapeBounding), kSize, kSize), outlinePixels);
    EXPECT_EQ(Pixels(ServerShape(other, window, ShapeInput), kSize, kSize), outlinePixels);

    // Where the window was first and, after a step, where it went: the
    // compositor paints what lies below a moving window anew.
    for (const int step : {0, 30}) {
        SCOPED_TRACE(step);
        shown.form.SetLeft(kLeft + step);
        shown.form.Draw(frame);
        ASSERT_TRUE(RunUntilSynced(shown.form)) << "no answer to the sync request";
        ExpectCowOnTheBackdrop(kLeft + step, kTop);
    }
}

}  // namespace
}  // namespace desktop::x11
