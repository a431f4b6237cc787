// The animation clock: one step per tick, in its exact order.
#include <gtest/gtest.h>

#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

class ClockTest : public MateTest {
protected:
    // The mate walks on a wide window, so that no step changes its place.
    void StandOnAWideSurface(std::int32_t x = 300) {
        AddCowSizedFrames();
        AnswerLikeTheCow();
        surface = desk.AddWindow({{0, 400, 1000, 700}, "Editor"});
        Internals(*mate).FPosition = {x, 400};
        mate->ShowFrame(3);
        Internals(*mate).FPlace = mpOnSurface;
        mate->SetSoundOn(true);
        mate->SetRunning(true);
    }

    desktop::WindowHandle surface = 0;

    struct Seen {
        std::int32_t step, repeats, x, frame, interval;
        friend bool operator==(const Seen&, const Seen&) = default;
    };
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << "{step " << s.step << ", repeats " << s.repeats << ", x " << s.x << ", frame " << s.frame
                  << ", interval " << s.interval << "}";
    }

    // Lets the next tick fall due and reports what it did.
    Seen Tick() {
        desk.Advance(mate->Timer().Interval());
        return {mate->State().FStep, mate->State().FRepeatCount, mate->State().FPosition.X,
                SharedSteps().ActionFrames[std::size_t(mate->State().FStep)].Frame, mate->Timer().Interval()};
    }
};

TEST_F(ClockTest, TheWalkTrace) {
    StandOnAWideSurface();
    mate->StartAction("2|50");  // the previous action: its next entry is the terminator
    desk.draws = {0, 7, 1, 9};  // the walk; loop back; go on; the close-up

    EXPECT_EQ(Tick(), (Seen{0, 0, 308, 3, 250}));  // A: the walk is parsed and its first step shown
    EXPECT_EQ(Tick(), (Seen{1, 0, 310, 4, 250}));  // B
    EXPECT_EQ(Tick(), (Seen{2, 0, 318, 3, 250}));  // C
    EXPECT_EQ(Tick(), (Seen{3, 0, 320, 4, 250}));  // D
    EXPECT_EQ(Tick(), (Seen{0, 1, 328, 3, 250}));  // E: draw 7, loop back
    EXPECT_EQ(Tick(), (Seen{1, 1, 330, 4, 250}));  // F
    EXPECT_EQ(Tick(), (Seen{2, 1, 338, 3, 250}));  // G
    EXPECT_EQ(Tick(), (Seen{3, 1, 340, 4, 250}));  // H
    EXPECT_EQ(Tick(), (Seen{0, 0, 340, 2, 800}));  // I: draw 1 ends the walk; the close-up starts
    EXPECT_EQ(mate->State().FActionText, quorvel::kCloseUpAndMoo);
    EXPECT_EQ(desk.drawRanges, (std::vector<std::int32_t>{10, 20, 20, 10}));
    EXPECT_TRUE(desk.sounds.empty());
    EXPECT_TRUE(desk.errors.empty());
}

TEST_F(ClockTest, TheTurnFlipsBeforeTheMove) {
    StandOnAWideSurface();
    mate->StartAction("2|50");
    desk.draws = {6, 0};  // the turn by the back, then the walk
    EXPECT_EQ(Tick().frame, 2);
    EXPECT_EQ(mate->Timer().Interval(), 800);
    EXPECT_EQ(Tick().frame, 100);
    EXPECT_FALSE(mate->State().FMirrored);
    EXPECT_EQ(Tick().frame, 1);
    EXPECT_TRUE(mate->State().FMirrored);
    EXPECT_EQ(form->drawn.Pixel(72 - 1 - 2, 1), testing_frames::kPatch);  // frame 1 shown mirrored
    const Seen d = Tick();  // the terminator: the walk starts, moving left
    EXPECT_EQ(d.x, 300 - 8);
    EXPECT_EQ(d.frame, 3);
}

TEST_F(ClockTest, AStepsOwnFlipTurnsItsOwnMove) {
    StandOnAWideSurface();
    mate->StartAction("3|10,3|10|8||||1");
    Tick();
    EXPECT_TRUE(mate->State().FMirrored);
    EXPECT_EQ(mate->State().FPosition.X, 292);
}

TEST_F(ClockTest, AnActionStartedOutsideATickBeginsWithItsSecondEntry) {
    StandOnAWideSurface();
    mate->StartAction("2|10|5,4|10|7,3|10");
    EXPECT_EQ(Tick(), (Seen{1, 0, 307, 4, 100}));
}

TEST_F(ClockTest, IdleTickTouchesNothing) {
    StandOnAWideSurface();
    mate->SetRunning(false);
    Internals(*mate).FTimer.SetInterval(250);
    const int restarts = static_cast<const desktop::sim::SimTimer&>(mate->Timer()).restarts;
    form->calls.clear();
    mate->TimerTick();
    EXPECT_TRUE(mate->Timer().Enabled());
    EXPECT_EQ(mate->Timer().Interval(), 250);
    EXPECT_EQ(static_cast<const desktop::sim::SimTimer&>(mate->Timer()).restarts, restarts);
    EXPECT_TRUE(form->calls.empty());
    EXPECT_EQ(desk.randomizeCount, 0);
}

TEST_F(ClockTest, LoopsWhileFallingWithoutADraw) {
    StandOnAWideSurface();
    desk.RemoveWindow(surface);
    Internals(*mate).FPosition = {300, 0};
    Internals(*mate).FPlace = mpFalling;
    mate->StartAction(std::string(quorvel::kFall));
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_EQ(mate->State().FRepeatCount, 3);
    EXPECT_TRUE(desk.drawRanges.empty());
}

TEST_F(ClockTest, ASelfLoopRepeatsUntilTheDrawLetsItGoOn) {
    StandOnAWideSurface();
    mate->StartAction("2|10,3|10|2||2,4|10");
    desk.draws = {3, 19, 5, 2};
    Tick();  // entry 1
    EXPECT_EQ(Tick().step, 1);
    EXPECT_EQ(Tick().step, 1);
    EXPECT_EQ(Tick().step, 1);
    EXPECT_EQ(Tick().step, 2);  // the draw 2 goes on
    EXPECT_EQ(mate->State().FRepeatCount, 3);
}

TEST_F(ClockTest, AFlipInsideALoopTogglesAtEveryPass) {
    StandOnAWideSurface();
    mate->StartAction("2|10,3|10|||||1,4|10|||2");
    desk.draws = {10, 10, 10};
    std::vector<bool> mirrored;
    for (int i = 0; i < 5; ++i) {
        Tick();
        mirrored.push_back(mate->State().FMirrored);
    }
    EXPECT_EQ(mirrored, (std::vector<bool>{true, true, false, false, true}));
}

TEST_F(ClockTest, AZeroDelayInTheMiddleEndsTheAction) {
    StandOnAWideSurface();
    desk.draws = {0};
    mate->StartAction("2|10,3|10,9|0,4|10");
    Tick();
    EXPECT_EQ(mate->State().FActionText, "2|10,3|10,9|0,4|10");
    Tick();  // reaches the zero delay: the walk starts in the same tick
    EXPECT_EQ(mate->State().FActionText, quorvel::kWalk);
    EXPECT_EQ(mate->State().FStep, 0);
    EXPECT_EQ(mate->Timer().Interval(), 250);
}

// Only the flip value 1 turns the mate round; any other number is no flip.
TEST_F(ClockTest, OnlyAFlipOfExactlyOneTogglesTheMirroring) {
    StandOnAWideSurface();
    for (const char* flip : {"0", "2", "11", "x10001", "x101", "1"}) {
        SCOPED_TRACE(flip);
        const bool before = mate->State().FMirrored;
        mate->StartAction(std::string("2|10,3|10|||||") + flip);
        Tick();
        EXPECT_EQ(mate->State().FMirrored, std::string(flip) == "1" ? !before : before);
    }
}

// A loop-back onto a step with delay 0 ends the action like reaching it in
// order would: the next action starts in the same tick, and the clock never
// waits on an interval of 0.
TEST_F(ClockTest, AZeroDelayReachedByALoopBackEndsTheAction) {
    StandOnAWideSurface();
    mate->StartAction("2|10,3|10|||4,4|10,9|0");
    Tick();
    ASSERT_EQ(mate->State().FStep, 1);
    desk.draws = {10, 0};  // the loop-back is taken; then the walk is chosen
    Tick();
    EXPECT_EQ(mate->State().FActionText, quorvel::kWalk);
    EXPECT_EQ(mate->State().FStep, 0);
    EXPECT_EQ(mate->State().FRepeatCount, 0);
    EXPECT_TRUE(mate->Timer().Enabled());
    EXPECT_EQ(mate->Timer().Interval(), 250);
}

// Within a tick the frame is on the screen before the timer gets the step's
// interval, and both before the step's sound starts.
TEST_F(ClockTest, ATickShowsTheFrameThenSetsTheIntervalThenPlaysTheSound) {
    StandOnAWideSurface();
    resources.rcdata["#1"] = {1, 2, 3};
    mate->StartAction("2|10,4|37||||1");
    std::vector<std::string> order;
    const int drawsBefore = form->drawCount;
    desk.onSound = [&] {
        order.push_back(std::string("sound") + (form->drawCount > drawsBefore ? " after draw" : "") +
                        (mate->Timer().Interval() == 370 ? " after interval" : ""));
    };
    form->onDraw = [&] {
        order.push_back(std::string("draw") + (mate->Timer().Interval() == 370 ? " after interval" : ""));
    };
    Tick();
    EXPECT_EQ(order, (std::vector<std::string>{"draw", "sound after draw after interval"}));
}

TEST_F(ClockTest, SoundOnlyWhileSoundIsOn) {
    StandOnAWideSurface();
    resources.rcdata["#1"] = {1, 2, 3};
    mate->StartAction("2|10,3|10||||1");
    mate->SetSoundOn(false);
    Tick();
    EXPECT_TRUE(desk.sounds.empty());
    mate->SetSoundOn(true);
    mate->StartAction("2|10,3|10||||1");
    Tick();
    ASSERT_EQ(desk.sounds.size(), 1u);
    EXPECT_EQ(desk.sounds[0].wave, resources.rcdata["#1"]);
}

TEST_F(ClockTest, AnErrorInsideATickStopsTheTimer) {
    StandOnAWideSurface();
    mate->Actions().Clear();
    mate->Actions().Add("3|-25");
    mate->StartAction("2|10");
    Tick();
    EXPECT_EQ(desk.errors, std::vector<std::string>{"'0-25' is not a valid integer value"});
    EXPECT_FALSE(mate->Timer().Enabled());
    EXPECT_TRUE(mate->State().FRunning);
    desk.Advance(10000);
    EXPECT_EQ(desk.errors.size(), 1u);  // no further tick came
}

TEST_F(ClockTest, AnErrorInFrameDisplayAlsoLeavesTheMateStopped) {
    StandOnAWideSurface();
    mate->StartAction("2|10,77|10");
    Tick();
    ASSERT_EQ(desk.errors.size(), 1u);
    EXPECT_FALSE(mate->Timer().Enabled());
    EXPECT_FALSE(mate->State().FRunning);
}

// An empty script must not stop the clock for good, nor make it read what
// earlier actions left in the table.
TEST_F(ClockTest, AnEmptyActionIsSkippedAndTheClockGoesOn) {
    StandOnAWideSurface();
    mate->Actions().Clear();
    mate->Actions().Add("");
    mate->StartAction("2|10");
    SharedSteps().ActionFrames[1] = {0, 55, 9, 9, 1, "", 0};  // a stale terminator with a loop-back
    form->calls.clear();
    form->drawCount = 0;
    Tick();
    EXPECT_TRUE(form->calls.empty());  // nothing shown
    EXPECT_EQ(form->drawCount, 0);
    EXPECT_TRUE(mate->Timer().Enabled());
    EXPECT_EQ(mate->Timer().Interval(), TZZoveziVavi::kEmptyActionRetryMs);

    mate->Actions().Clear();
    mate->Actions().Add("4|30");
    Tick();
    EXPECT_EQ(mate->State().FActionText, "4|30");
    EXPECT_EQ(form->drawCount, 1);  // the new action's first frame
    EXPECT_EQ(mate->Timer().Interval(), 300);
    EXPECT_TRUE(desk.errors.empty());
}

TEST_F(ClockTest, AnEmptyActionStartedOutsideATickIsSkippedToo) {
    StandOnAWideSurface();
    mate->StartAction("3|10|0|0|5,4|10,4|10,4|10,4|10,9|10");  // leaves steps behind in the table
    mate->Actions().Clear();
    mate->Actions().Add("4|30");
    mate->StartAction("3|0");  // no step to show
    Tick();
    EXPECT_EQ(mate->State().FActionText, "4|30");
    EXPECT_EQ(mate->State().FStep, 0);
    EXPECT_EQ(mate->Timer().Interval(), 300);
}

}  // namespace
}  // namespace zscreenmate
