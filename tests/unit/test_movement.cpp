// Movement over the desktop: MoveStep, ClassifyPlace, SurfaceWindowAt and
// Respawn.
#include <gtest/gtest.h>

#include <optional>

#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

class MovementTest : public MateTest {
protected:
    MovementTest() {
        AddCowSizedFrames();
        AnswerLikeTheCow();
    }

    // Puts the form where a frame of that size with that anchor shows the
    // mate at the given point, as the previous step left it.
    void StandAt(TPoint p, std::int32_t w = 76, std::int32_t h = 42, std::int32_t ax = 30, std::int32_t ay = 40) {
        Internals(*mate).FPosition = p;
        form->Place(p.X - ax, p.Y - ay, w, h);
        form->shape = desktop::Region{};  // all transparent: the probes see what lies behind
    }

    TZMatePlace Classify(std::int32_t stepDX, TZMatePlace place) {
        SharedSteps().StepDX = stepDX;
        Internals(*mate).FPlace = place;
        return mate->ClassifyPlace();
    }

    desktop::WindowHandle Add(desktop::TRect rect, std::uint32_t style = 0, const std::string& title = "Editor") {
        return desk.AddWindow({rect, title, style});
    }
};

// The cow falls onto window W, lands on its top row, walks to its end and
// turns round.
TEST_F(MovementTest, FallLandWalkAndTurnOnAWindow) {
    Add({0, 0, 1024, 768}, 0, "Desktop");  // covers the screen exactly: no surface
    desk.Raise(form->Handle());
    Add({300, 200, 700, 500});
    desk.Raise(form->Handle());
    desk.draws = {200};
    desk.drawFor = [](std::int32_t n) { return n == 20 ? 10 : 0; };  // walks on, chooses the walk
    mate->SetRunning(true);
    mate->Respawn();
    mate->SetAccelerateFall(true);
    EXPECT_EQ(mate->State().FPosition, (TPoint{456, 0}));
    EXPECT_EQ(mate->State().FPlace, mpFalling);
    EXPECT_EQ(mate->State().FActionText, quorvel::kFall);

    std::vector<std::int32_t> ys;
    while (mate->State().FPlace == mpFalling && ys.size() < 100) {
        mate->TimerTick();
        ys.push_back(mate->State().FPosition.Y);
    }
    const std::vector<std::int32_t> start(ys.begin(), ys.begin() + 8);
    EXPECT_EQ(start, (std::vector<std::int32_t>{2, 4, 6, 10, 14, 18, 22, 28}));
    ASSERT_GE(ys.size(), 3u);
    EXPECT_EQ(ys[ys.size() - 2], 194);
    EXPECT_EQ(ys.back(), 200);                 // 208 snapped to W's top
    EXPECT_EQ(mate->State().FRepeatCount, 0);  // the landing has started
    EXPECT_EQ(mate->State().FActionText, quorvel::kLanding);
    EXPECT_EQ(SpecialRequests(), std::vector<TZActionType>{atLand});
    EXPECT_EQ(form->Left(), 422);  // frame 2 with its ground line on row 200
    EXPECT_EQ(form->Top(), 161);
    EXPECT_EQ(mate->State().FPlace, mpOnSurface);

    // Landing, then the walk to the right end of W.
    std::int32_t leftBeforeEdge = 0;
    while (mate->State().FPlace != mpAtEdge && mate->State().FPosition.X < 1000) {
        leftBeforeEdge = form->Left();
        mate->TimerTick();
        ASSERT_EQ(mate->State().FPosition.Y, 200);
    }
    EXPECT_EQ(mate->State().FPosition.X, 664);
    EXPECT_EQ(leftBeforeEdge, 626);
    EXPECT_EQ(SpecialRequests(), (std::vector<TZActionType>{atLand, atEdge}));
    EXPECT_EQ(mate->State().FActionText, quorvel::kQuickTurn);

    // The turn runs to its end at the edge, flips, and the walk goes left.
    for (int i = 0; i < 3; ++i) {
        mate->TimerTick();
        EXPECT_EQ(mate->State().FPlace, mpAtEdge);
    }
    EXPECT_TRUE(mate->State().FMirrored);
    mate->TimerTick();
    EXPECT_EQ(mate->State().FPlace, mpOnSurface);
    EXPECT_EQ(mate->State().FActionText, quorvel::kWalk);
    EXPECT_EQ(mate->State().FPosition.X, 664 - 8);
}

// The bottom row of the screen (Screen.Height - 2) is a floor as wide as the
// screen: a ground line on it or below it is put onto it, and nothing under
// the feet there means standing, not falling.
struct FloorCase {
    const char* name;
    std::int32_t y;  // the ground line after the step's move
    std::int32_t stepDX;
    TZMatePlace before;
    std::optional<desktop::TRect> window;
    TZMatePlace expected;
    std::int32_t expectedY;
};

TEST_F(MovementTest, TheBottomRowIsAFloor) {
    const FloorCase cases[] = {
        {"a fall step below the screen lands", 790, 0, mpFalling, std::nullopt, mpOnSurface, 766},
        {"a fall step onto the last row lands on the floor", 767, 0, mpFalling, std::nullopt, mpOnSurface, 766},
        {"a fall step exactly onto the floor lands", 766, 0, mpFalling, std::nullopt, mpOnSurface, 766},
        {"standing on the floor stays", 766, 0, mpOnSurface, std::nullopt, mpOnSurface, 766},
        {"walking right along the floor", 766, 8, mpOnSurface, std::nullopt, mpOnSurface, 766},
        {"walking left along the floor", 766, -8, mpOnSurface, std::nullopt, mpOnSurface, 766},
        {"one row above the floor is still air", 765, 0, mpOnSurface, std::nullopt, mpFalling, 765},
        {"a window on the floor row is stood on first", 766, 0, mpFalling, desktop::TRect{400, 760, 600, 768},
         mpOnSurface, 760},
        {"a window reaching the bottom blocks the walk", 766, 8, mpOnSurface, desktop::TRect{540, 600, 900, 768},
         mpBlockedRight, 766},
        {"a window under one foot only is an edge as anywhere", 766, 8, mpOnSurface,
         desktop::TRect{400, 760, 500, 768}, mpAtEdge, 766},
    };
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = c.window ? Add(*c.window) : desktop::kNoWindow;
        StandAt({500, 760});  // L 470, XR 545, top row 720
        Internals(*mate).FPosition.Y = c.y;
        EXPECT_EQ(Classify(c.stepDX, c.before), c.expected);
        EXPECT_EQ(mate->State().FPosition.Y, c.expectedY);
        if (window != desktop::kNoWindow) desk.RemoveWindow(window);
    }
}

// On an empty screen the cow falls to the bottom, lands there once, walks
// along it to the side of the screen and drops in again from the top.
TEST_F(MovementTest, FallsOntoTheEmptyBottomLandsOnceAndWalksOffTheSide) {
    desk.draws = {200};
    desk.drawFor = [](std::int32_t n) { return n == 20 ? 10 : 0; };  // always the walk, which goes on
    mate->SetRunning(true);
    mate->Respawn();
    mate->SetAccelerateFall(true);

    int ticks = 0;
    while (mate->State().FPlace == mpFalling && ++ticks < 200) mate->TimerTick();
    EXPECT_EQ(mate->State().FPlace, mpOnSurface);
    EXPECT_EQ(mate->State().FPosition.Y, 766);
    EXPECT_EQ(mate->State().FPosition.X, 456);
    EXPECT_EQ(mate->State().FActionText, quorvel::kLanding);
    EXPECT_EQ(SpecialRequests(), std::vector<TZActionType>{atLand});

    // The landing, then the walk to the right: on the floor at every step,
    // never falling, never landing again.
    std::int32_t lastX = mate->State().FPosition.X;
    std::int32_t lastLeft = form->Left();
    while (ticks < 2000) {
        ++ticks;
        mate->TimerTick();
        if (mate->State().FPosition.Y != 766) break;  // dropped in again
        ASSERT_EQ(mate->State().FPlace, mpOnSurface) << "at x " << mate->State().FPosition.X;
        ASSERT_GE(mate->State().FPosition.X, lastX);
        lastX = mate->State().FPosition.X;
        lastLeft = form->Left();
    }
    EXPECT_GT(lastX, 456 + 400) << "it did not walk along the floor";
    EXPECT_EQ(mate->State().FPosition.Y, 0);  // Respawn put it on the top edge
    EXPECT_EQ(mate->State().FPlace, mpFalling);
    EXPECT_GE(lastLeft, 1024) << "it started again before leaving at the right side";
    EXPECT_EQ(SpecialRequests(), std::vector<TZActionType>{atLand});
}

struct SurfaceCase {
    const char* name;
    desktop::TRect rect;
    std::uint32_t style;
    bool visible;
    const char* title;
    bool surface;
    bool mate;
};

TEST_F(MovementTest, WhichWindowsCarryTheMate) {
    const SurfaceCase cases[] = {
        {"plain", {100, 100, 300, 300}, 0, true, "Editor", true, false},
        {"covers the screen", {0, 0, 1024, 768}, 0, true, "Editor", false, false},
        {"one pixel lower", {0, 1, 1024, 768}, 0, true, "Editor", true, false},
        {"one pixel narrower, from the screen's top", {0, 0, 1023, 768}, 0, true, "Editor", false, false},
        {"top on the screen's top row", {100, 0, 300, 300}, 0, true, "Editor", false, false},
        {"top above the screen", {100, -7, 300, 300}, 0, true, "Editor", false, false},
        {"top one row below the screen's top", {100, 1, 300, 300}, 0, true, "Editor", true, false},
        {"a fellow mate reaching above the top", {100, -40, 300, 200}, 0, true, "Quorvel", false, true},
        {"maximised", {100, 100, 300, 300}, desktop::WS_MAXIMIZE, true, "Editor", false, false},
        {"child style", {100, 100, 300, 300}, desktop::WS_CHILD, true, "Editor", false, false},
        {"popup with all three bits", {100, 100, 300, 300}, desktop::WS_POPUPWINDOW, true, "Editor", false, false},
        {"popup and border only", {100, 100, 300, 300}, 0x80800000, true, "Editor", true, false},
        {"a fellow mate", {100, 100, 300, 300}, 0, true, "Quorvel", false, true},
        {"the caption in another case", {100, 100, 300, 300}, 0, true, "quorvel", true, false},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = Add(c.rect, c.style, c.title);
        bool isMate = !c.mate;
        EXPECT_EQ(mate->SurfaceWindowAt({150, 150}, isMate), c.surface ? window : desktop::kNoWindow);
        EXPECT_EQ(isMate, c.mate);
        desk.RemoveWindow(window);
    }
}

// A window snapped to the left half of the screen has its top row on the
// screen's top: a cow landing there would stand with its whole body above
// the screen. It falls through to the window below, or to the bottom.
TEST_F(MovementTest, AWindowReachingTheScreensTopIsFallenThrough) {
    Add({0, 0, 512, 768}, 0, "Snapped");
    const auto below = Add({300, 500, 500, 700}, 0, "Below");
    desk.Raise(form->Handle());
    desk.draws = {100};  // drops in at x 356, over both windows
    mate->SetRunning(true);
    mate->Respawn();
    mate->SetAccelerateFall(true);
    int ticks = 0;
    while (mate->State().FPlace == mpFalling && ++ticks < 200) mate->TimerTick();
    EXPECT_EQ(mate->State().FPlace, mpOnSurface);
    EXPECT_EQ(mate->State().FPosition.Y, 500);
    desk.RemoveWindow(below);

    // Standing on the screen's top row over the snapped window: nothing
    // carries it.
    StandAt({200, 0});
    EXPECT_EQ(Classify(0, mpOnSurface), mpFalling);
    EXPECT_EQ(mate->State().FPosition.Y, 0);
}

TEST_F(MovementTest, TheClimbTestsTheTopWindow) {
    const auto owner = Add({100, 100, 400, 400});
    desktop::sim::SimWindow dialog{{150, 150, 250, 250}, "Find", 0};
    dialog.parent = owner;
    const auto child = desk.AddWindow(dialog);
    bool isMate = false;
    EXPECT_EQ(mate->SurfaceWindowAt({200, 200}, isMate), owner);

    desk.Window(owner).style = desktop::WS_CHILD;  // an ancestor that is still a child
    EXPECT_EQ(mate->SurfaceWindowAt({200, 200}, isMate), desktop::kNoWindow);
    desk.Window(owner).style = 0;
    desk.Window(owner).visible = false;  // a hidden owner
    EXPECT_EQ(mate->SurfaceWindowAt({200, 200}, isMate), desktop::kNoWindow);

    // A caption on an empty rectangle is no fellow mate.
    desk.Window(owner) = {{100, 100, 100, 400}, "Quorvel", 0};
    EXPECT_EQ(mate->SurfaceWindowAt({200, 200}, isMate), desktop::kNoWindow);
    EXPECT_FALSE(isMate);

    // Owner chains that loop end after a bounded climb.
    desk.Window(owner) = {{100, 100, 400, 400}, "Editor", 0, true, child};
    EXPECT_NE(mate->SurfaceWindowAt({200, 200}, isMate), desktop::kNoWindow);
}

TEST_F(MovementTest, OwnWindowIsNoSurface) {
    StandAt({500, 300});
    form->shape.reset();  // the whole rectangle shows
    bool isMate = true;
    EXPECT_EQ(mate->SurfaceWindowAt({480, 280}, isMate), desktop::kNoWindow);
    EXPECT_FALSE(isMate);
}

TEST_F(MovementTest, TwoWindowsUnderTheFeet) {
    const auto left = Add({300, 300, 480, 500});
    const auto right = Add({480, 300, 700, 500});
    StandAt({500, 300});  // L 470 on the left window, XR 545 on the right one
    EXPECT_EQ(Classify(0, mpFalling), mpFalling);
    EXPECT_EQ(Classify(8, mpOnSurface), mpAtEdge);
    EXPECT_EQ(Classify(-8, mpOnSurface), mpAtEdge);
    Internals(*mate).FPosition.Y = 305;
    EXPECT_EQ(Classify(0, mpOnSurface), mpOnSurface);
    EXPECT_EQ(mate->State().FPosition.Y, 305);  // no snap
    EXPECT_EQ(Classify(0, mpAtEdge), mpAtEdge);
    (void)left;
    (void)right;
}

TEST_F(MovementTest, LeavingTheScreenAtEitherSide) {
    const auto ground = Add({0, 300, 1024, 700});
    (void)ground;
    StandAt({30, 300});             // L 0, XR 75
    form->Place(-74, 260, 76, 42);  // XR = 1: still on the screen
    EXPECT_EQ(Classify(-8, mpOnSurface), mpOnSurface);
    form->Place(-75, 260, 76, 42);  // XR = 0
    EXPECT_EQ(Classify(-8, mpOnSurface), mpOffLeft);
    form->Place(1023, 260, 76, 42);  // L = Screen.Width - 1
    EXPECT_EQ(Classify(8, mpOnSurface), mpOnSurface);
    form->Place(1024, 260, 76, 42);
    EXPECT_EQ(Classify(8, mpOnSurface), mpOffRight);
}

// With nothing under its feet, a mate falls only while its form lies wholly
// inside the screen (L > 0 and XR < Screen.Width); a form reaching past a side
// keeps its place while it moves; one exactly at a side neither falls nor
// keeps its place.
TEST_F(MovementTest, TheSideEdgesOfTheScreenJustInsideAndJustOutside) {
    struct Case {
        std::int32_t left;
        TZMatePlace expected;
    };
    const TZMatePlace before = mpBlockedLeft;  // kept only past a side
    for (Case c : {Case{1, mpFalling}, Case{0, mpOnSurface}, Case{-1, before}, Case{1024 - 76, mpFalling},
                   Case{1024 - 75, mpOnSurface}, Case{1024 - 74, before}}) {
        SCOPED_TRACE("L = " + std::to_string(c.left));
        StandAt({c.left + 30, 300});
        EXPECT_EQ(int(Classify(-8, before)), int(c.expected));
    }
}

// A mirrored mate moves left whatever the sign of the script's move, and is
// classified as moving left: at the left end of its window, blocked on its
// left, and meeting a fellow mate on its left (a mate is no window to the
// probe, so the meeting goes out to no window and the mate walks on).
TEST_F(MovementTest, AMirroredMateIsClassifiedAsMovingLeft) {
    enum What { kEdge, kBlocker, kFellowMate };
    for (What what : {kEdge, kBlocker, kFellowMate}) {
        SCOPED_TRACE(int(what));
        desk.posted.clear();
        const auto ground = Add({300, 300, 700, 700});
        desktop::WindowHandle front = desktop::kNoWindow;
        if (what == kBlocker) front = Add({100, 250, 365, 299});
        if (what == kFellowMate) front = Add({100, 250, 365, 299}, 0, "Quorvel");
        // The form already stands where the step takes it: the move changes
        // the position only, the form follows when the frame is shown.
        StandAt({what == kEdge ? 327 : 392, 300});  // L 297 or 362
        mate->StartAction("3|25|8");
        Internals(*mate).FPlace = mpOnSurface;
        Internals(*mate).FMirrored = true;
        mate->MoveStep();
        EXPECT_EQ(SharedSteps().StepDX, -8);
        const TZMatePlace expected = what == kEdge ? mpAtEdge : what == kBlocker ? mpBlockedLeft : mpOnSurface;
        EXPECT_EQ(int(mate->State().FPlace), int(expected));
        if (what == kFellowMate) {
            ASSERT_EQ(desk.posted.size(), 2u);
            EXPECT_EQ(desk.posted[0].msg.hwnd, desktop::kNoWindow);
            EXPECT_EQ(desk.posted[0].msg.message, WM_MATE_MEET_UNMIRRORED);
            EXPECT_EQ(desk.posted[1].msg.hwnd, form->Handle());
            EXPECT_EQ(desk.posted[1].msg.message, WM_MATE_MEET_MIRRORED);
        } else {
            EXPECT_TRUE(desk.posted.empty());
        }
        desk.RemoveWindow(ground);
        if (front != desktop::kNoWindow) desk.RemoveWindow(front);
    }
}

TEST_F(MovementTest, OffTheScreenDropsInAgainFromTheTop) {
    StandAt({30, 300});
    form->Place(-75, 260, 76, 42);
    mate->StartAction("3|25|8");
    Internals(*mate).FPlace = mpOnSurface;
    desk.draws = {100};
    mate->MoveStep();
    EXPECT_EQ(mate->State().FPlace, mpFalling);
    EXPECT_EQ(mate->State().FPosition, (TPoint{356, 0}));
    EXPECT_EQ(mate->State().FActionText, quorvel::kFall);
}

TEST_F(MovementTest, PartlyPastASideEdge) {
    StandAt({10, 300});                                     // L = -20: nothing under the feet
    EXPECT_EQ(Classify(-8, mpBlockedLeft), mpBlockedLeft);  // unchanged while moving
    EXPECT_EQ(Classify(0, mpFalling), mpOnSurface);         // it does not start falling
    StandAt({1010, 300});                                   // XR past the right edge
    EXPECT_EQ(Classify(8, mpOnSurface), mpOnSurface);
    EXPECT_EQ(Classify(8, mpAtEdge), mpAtEdge);
}

TEST_F(MovementTest, AboveTheScreenFallsBeforeAnyProbe) {
    StandAt({500, -5});
    Add({0, 0, 1000, 700});
    EXPECT_EQ(Classify(0, mpOnSurface), mpFalling);
}

// A platform that keeps a picture of the desktop brings it up to date once
// per step, before the step's probes.
TEST_F(MovementTest, OneProbeGroupPerStep) {
    Add({0, 300, 1000, 700});
    StandAt({500, 300});
    mate->StartAction("3|25|8,4|25|2");
    Internals(*mate).FPlace = mpOnSurface;
    const int before = desk.probeGroups;
    mate->MoveStep();
    EXPECT_EQ(desk.probeGroups, before + 1);
}

TEST_F(MovementTest, CrownInsideTheSameWindowMeansFalling) {
    Add({300, 100, 700, 500});
    StandAt({500, 300});  // feet and crown all inside the window
    EXPECT_EQ(Classify(0, mpOnSurface), mpFalling);
}

TEST_F(MovementTest, BlockedByAWindowInFront) {
    Add({300, 300, 700, 500});  // the ground
    Add({540, 200, 600, 300});  // a window in front, at half the mate's height
    StandAt({500, 300});        // XR 545
    EXPECT_EQ(Classify(8, mpOnSurface), mpBlockedRight);
    StandAt({610, 300});  // L 580
    EXPECT_EQ(Classify(-8, mpOnSurface), mpBlockedLeft);
    EXPECT_TRUE(desk.posted.empty());
}

TEST_F(MovementTest, DYIsCutToTheFormsHeight) {
    mate->StartAction("4|12||100,4|12||100|1");
    StandAt({500, 100});
    Internals(*mate).FPlace = mpFalling;
    mate->MoveStep();
    EXPECT_EQ(mate->State().FPosition.Y, 142);

    // An accelerated fall grows by the script's DY every two loop-backs until
    // it reaches the height, without overflowing on the way.
    mate->StartAction("4|12||x7FFFFFFF,4|12||2|1");
    mate->SetAccelerateFall(true);
    Internals(*mate).FRepeatCount = 1000;
    StandAt({500, 100});
    mate->MoveStep();
    EXPECT_EQ(SharedSteps().StepDY, 42);
    mate->StartAction("4|12||2");
    Internals(*mate).FRepeatCount = 4;
    StandAt({500, 100});
    mate->MoveStep();
    EXPECT_EQ(SharedSteps().StepDY, 6);
}

// The fall grows with the loop-backs only while the mate falls; the same
// script's DY elsewhere is taken as it is.
TEST_F(MovementTest, TheFallSpeedsUpOnlyWhileFalling) {
    mate->SetAccelerateFall(true);
    for (TZMatePlace place : {mpFalling, mpOnSurface, mpBlockedLeft, mpBlockedRight, mpAtEdge}) {
        SCOPED_TRACE(int(place));
        mate->StartAction("4|12||2");
        Internals(*mate).FRepeatCount = 4;
        Internals(*mate).FPlace = place;
        StandAt({500, 100});
        mate->MoveStep();
        EXPECT_EQ(SharedSteps().StepDY, place == mpFalling ? 6 : 2);
    }
}

TEST_F(MovementTest, MirroredMateMovesLeftWhateverTheSign) {
    Add({0, 300, 1000, 700});
    Internals(*mate).FMirrored = true;
    for (std::int32_t dx : {8, -8}) {
        StandAt({500, 300});
        Internals(*mate).FPlace = mpOnSurface;
        SharedSteps().ActionFrames[0] = {250, 3, dx, 0, 0, "", 0};
        Internals(*mate).FStep = 0;
        mate->MoveStep();
        EXPECT_EQ(mate->State().FPosition.X, 492) << dx;
    }
}

TEST_F(MovementTest, HugeMovesStopAtTheEndOfTheRange) {
    Add({0, 300, 1000, 700});
    StandAt({500, 300});
    Internals(*mate).FPosition.X = INT32_MAX - 3;
    Internals(*mate).FPlace = mpOnSurface;
    SharedSteps().ActionFrames[0] = {250, 3, INT32_MAX, 0, 0, "", 0};
    Internals(*mate).FStep = 0;
    mate->MoveStep();  // the form still lies on the screen: nothing changes place
    EXPECT_EQ(mate->State().FPosition.X, INT32_MAX);
}

TEST_F(MovementTest, RespawnDrawsInTheMiddleHalf) {
    desk.screenWidth = 1000;
    for (std::int32_t draw : {0, 499}) {
        desk.draws = {draw};
        mate->Respawn();
        EXPECT_EQ(mate->State().FPosition.X, 250 + draw);
        EXPECT_EQ(mate->State().FPosition.Y, 0);
    }
    EXPECT_EQ(desk.drawRanges.front(), 500);  // Random(Screen.Width div 2)
}

}  // namespace
}  // namespace zscreenmate
