// The X11 layer's screen: the primary monitor as the engine's screen, the
// mapping between root and engine coordinates with the scale, the enlarged
// pictures, and the engine running on the in-memory desktop seen through
// that mapping with a made-up monitor list.
#include <gtest/gtest.h>

#include "desktop/x11/scaling.h"
#include "desktop/x11/screen_mapped_probe.h"
#include "desktop/x11/screen_mapping.h"
#include "desktop/x11/x11_screen.h"
#include "tests/unit/mate_fixture.h"

namespace {

using desktop::TPoint;
using desktop::TRect;
using desktop::x11::EngineScreenArea;
using desktop::x11::MonitorArea;
using desktop::x11::ScreenMapping;

struct AreaCase {
    const char* what;
    std::vector<MonitorArea> monitors;
    TRect expected;
};

TEST(EngineScreenArea, IsThePrimaryMonitorElseTheFirstElseTheWholeRoot) {
    const AreaCase cases[] = {
        {"the primary one, wherever it is in the list",
         {{0, 0, 1280, 1024, false}, {1280, 200, 1920, 1080, true}},
         {1280, 200, 3200, 1280}},
        {"the first when none is primary",
         {{1920, 0, 1280, 1024, false}, {0, 0, 1920, 1080, false}},
         {1920, 0, 3200, 1024}},
        {"the whole root without monitors", {}, {0, 0, 3200, 1280}},
        {"monitors of no size do not count",
         {{0, 0, 0, 1080, true}, {100, 0, 1920, 0, true}, {1920, 0, 1280, 1024, false}},
         {1920, 0, 3200, 1024}},
        {"a primary monitor left of and above the origin",
         {{-1280, -100, 1280, 1024, true}},
         {-1280, -100, 0, 924}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineScreenArea(c.monitors, 3200, 1280), c.expected);
    }
}

TEST(ScreenMapping, MovesThePrimaryMonitorsCornerToTheOriginAndTakesOutTheScale) {
    const ScreenMapping mapping(TRect{1280, 200, 3200, 1280}, 2);
    EXPECT_EQ(mapping.EngineWidth(), 960);
    EXPECT_EQ(mapping.EngineHeight(), 540);
    EXPECT_EQ(mapping.ToRoot({0, 0}), (TPoint{1280, 200}));
    EXPECT_EQ(mapping.ToRoot({10, -3}), (TPoint{1300, 194}));
    EXPECT_EQ(mapping.RootLength(81), 162);
    // Every root pixel belongs to the engine pixel that covers it, on either
    // side of the origin.
    EXPECT_EQ(mapping.ToEngine(TPoint{1300, 194}), (TPoint{10, -3}));
    EXPECT_EQ(mapping.ToEngine(TPoint{1301, 195}), (TPoint{10, -3}));
    EXPECT_EQ(mapping.ToEngine(TPoint{1279, 199}), (TPoint{-1, -1}));
    EXPECT_EQ(mapping.ToEngine(TPoint{0, 0}), (TPoint{-640, -100}));
    EXPECT_EQ(mapping.EngineLength(-3), -2);
    EXPECT_EQ(mapping.EngineLength(5), 2);
}

TEST(ScreenMapping, ARectangleKeepsTheEnginePixelsWhoseProbePointLiesInIt) {
    const ScreenMapping mapping(TRect{100, 0, 900, 600}, 4);
    // Aligned edges map exactly.
    EXPECT_EQ(mapping.ToEngine(TRect{500, 400, 900, 440}), (TRect{100, 100, 200, 110}));
    // Unaligned edges move in to the next probe point: an engine pixel is in
    // the rectangle exactly when the root point it probes is.
    const TRect odd{501, 399, 903, 441};
    const TRect engine = mapping.ToEngine(odd);
    EXPECT_EQ(engine, (TRect{101, 100, 201, 111}));
    for (std::int32_t x = engine.Left - 2; x <= engine.Right + 2; ++x) {
        const TPoint root = mapping.ToRoot({x, engine.Top});
        EXPECT_EQ(engine.Contains(x, engine.Top), odd.Contains(root.X, root.Y)) << "x=" << x;
    }
}

TEST(ScreenMapping, ClampsTheScaleAndSurvivesExtremeCoordinates) {
    EXPECT_EQ(ScreenMapping(TRect{0, 0, 100, 100}, 0).Scale(), 1);
    EXPECT_EQ(ScreenMapping(TRect{0, 0, 100, 100}, 9).Scale(), 4);
    const ScreenMapping mapping(TRect{-1000, 0, 1000, 100}, 4);
    EXPECT_EQ(mapping.RootX(INT32_MAX), INT32_MAX);
    EXPECT_EQ(mapping.RootX(INT32_MIN), INT32_MIN);
    EXPECT_EQ(mapping.ToEngine(TPoint{INT32_MIN, 0}).X, std::int32_t((std::int64_t(INT32_MIN) + 1000) / 4));
}

TEST(Scaling, EnlargesPicturesAndShapesByWholePixels) {
    desktop::Bitmap frame(2, 1);
    frame.SetPixel(0, 0, 0x0000ff);
    frame.SetPixel(1, 0, 0x00ff00);
    const desktop::Bitmap big = desktop::x11::ScaledBitmap(frame, 3);
    ASSERT_EQ(big.Width(), 6);
    ASSERT_EQ(big.Height(), 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 6; ++x) EXPECT_EQ(big.Pixel(x, y), x < 3 ? 0x0000ffu : 0x00ff00u);
    EXPECT_EQ(desktop::x11::ScaledBitmap(frame, 1), frame);

    const desktop::Region shape{{TRect{0, 0, 2, 1}, TRect{3, 1, 4, 5}}};
    EXPECT_EQ(desktop::x11::ScaledRegion(shape, 2).rects, (std::vector<TRect>{{0, 0, 4, 2}, {6, 2, 8, 10}}));
}

// The engine on the in-memory desktop standing in for the X root window: a
// second monitor left of the primary one, which starts lower down. The
// engine sees only the primary monitor, at (0, 0), scale taken out.
class MappedDesktopTest : public zscreenmate::MateTest, public ::testing::WithParamInterface<int> {
protected:
    static constexpr std::int32_t kPrimaryLeft = 1000, kPrimaryTop = 100;

    MappedDesktopTest() : screen(GetParam()) {
        root.screenWidth = kPrimaryLeft + 1024 * Scale();
        root.screenHeight = kPrimaryTop + 768 * Scale();
        screen.SetMonitors(
            {{0, 0, kPrimaryLeft, 1200, false}, {kPrimaryLeft, kPrimaryTop, 1024 * Scale(), 768 * Scale(), true}},
            root.ScreenWidth(), root.ScreenHeight());
        mate.reset();
        form = root.CreateForm("Quorvel");
        form->shape = desktop::Region{};  // the probes see what lies behind the cow
        mate = std::make_unique<zscreenmate::TZZoveziVavi>(view, *form);
        AddCowSizedFrames();
        AnswerLikeTheCow();
    }
    // The mate and its form go before the desktop they live on.
    ~MappedDesktopTest() override {
        mate.reset();
        form.reset();
    }

    int Scale() const { return GetParam(); }
    // An engine rectangle, where it lies on the root.
    TRect OnRoot(TRect engine) const {
        const ScreenMapping& m = screen.Mapping();
        return {m.RootX(engine.Left), m.RootY(engine.Top), m.RootX(engine.Right), m.RootY(engine.Bottom)};
    }

    desktop::sim::SimDesktop root{1, 1};
    desktop::x11::X11Screen screen;
    desktop::x11::ScreenMappedProbe mapped{root, screen};
    desktop::Desktop view{root, mapped, root, resources, root};
};

TEST_P(MappedDesktopTest, TheCowLandsOnAWindowOfThePrimaryMonitorInItsOwnCoordinates) {
    EXPECT_EQ(mapped.ScreenWidth(), 1024);
    EXPECT_EQ(mapped.ScreenHeight(), 768);
    // A desktop window covers the primary monitor exactly: no surface.
    root.AddWindow({OnRoot({0, 0, 1024, 768}), "Desktop"});
    const auto window = root.AddWindow({OnRoot({300, 200, 700, 500}), "Editor"});
    root.Raise(form->Handle());
    root.draws = {200};
    mate->SetRunning(true);
    mate->Respawn();
    mate->SetAccelerateFall(true);
    EXPECT_EQ(mate->State().FPosition, (TPoint{456, 0}));  // the middle of the primary monitor's width
    for (int steps = 0; mate->State().FPlace == zscreenmate::mpFalling && steps < 100; ++steps) mate->TimerTick();
    EXPECT_EQ(int(mate->State().FPlace), int(zscreenmate::mpOnSurface));
    EXPECT_EQ(mate->State().FPosition.Y, 200);
    EXPECT_EQ(mate->State().FActionText, quorvel::kLanding);
    TRect rect;
    ASSERT_TRUE(mapped.GetWindowRect(window, rect));
    EXPECT_EQ(rect, (TRect{300, 200, 700, 500}));
}

TEST_P(MappedDesktopTest, WindowsOnTheOtherMonitorLieOutsideTheEnginesScreen) {
    const auto left = root.AddWindow({TRect{100, 40, 500, 340}, "Left monitor"});
    TRect rect;
    ASSERT_TRUE(mapped.GetWindowRect(left, rect));
    EXPECT_LT(rect.Right, 0);
    EXPECT_LT(rect.Top, 0);
    EXPECT_EQ(mapped.WindowFromPoint(TPoint{rect.Left, rect.Top}), left);
    EXPECT_EQ(mapped.WindowFromPoint(TPoint{rect.Left - 1, rect.Top}), desktop::kNoWindow);
}

TEST_P(MappedDesktopTest, FollowsAChangeOfMonitors) {
    const auto window = root.AddWindow({TRect{240, 300, 600, 504}, "Editor"});
    // The left monitor becomes the primary one.
    screen.SetMonitors({{0, 0, 1000, 1200, true}}, root.ScreenWidth(), root.ScreenHeight());
    EXPECT_EQ(mapped.ScreenWidth(), 1000 / Scale());
    EXPECT_EQ(mapped.ScreenHeight(), 1200 / Scale());
    TRect rect;
    ASSERT_TRUE(mapped.GetWindowRect(window, rect));
    EXPECT_EQ(rect, (TRect{240 / Scale(), 300 / Scale(), 600 / Scale(), 504 / Scale()}));
    // No monitor at all: the whole root is the screen.
    screen.SetMonitors({}, root.ScreenWidth(), root.ScreenHeight());
    EXPECT_EQ(mapped.ScreenWidth(), root.ScreenWidth() / Scale());
}

INSTANTIATE_TEST_SUITE_P(Scales, MappedDesktopTest, ::testing::Values(1, 2, 3),
                         [](const auto& scale) { return "scale" + std::to_string(scale.param); });

}  // namespace
