// Meetings between mates: the posted pair and AppMessage.
#include <gtest/gtest.h>

#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

class EncounterTest : public MateTest {
protected:
    EncounterTest() {
        AddCowSizedFrames();
        AnswerLikeTheCow();
        desk.AddWindow({{0, 300, 1024, 700}, "Editor"});
    }

    // Another cow's window, on top, in front of this mate at half its height.
    desktop::WindowHandle AnotherCowAt(desktop::TRect rect) { return desk.AddWindow({rect, "Quorvel"}); }

    void StandAt(TPoint p) {
        Internals(*mate).FPosition = p;
        form->Place(p.X - 30, p.Y - 40, 76, 42);
        form->shape = desktop::Region{};
    }

    std::vector<std::tuple<desktop::WindowHandle, std::uint32_t, std::intptr_t>> Posted() const {
        std::vector<std::tuple<desktop::WindowHandle, std::uint32_t, std::intptr_t>> out;
        for (const auto& p : desk.posted) out.emplace_back(p.msg.hwnd, p.msg.message, p.msg.wParam);
        return out;
    }
};

TEST_F(EncounterTest, MovingRightPostsThePairToItself) {
    AnotherCowAt({540, 260, 620, 300});
    StandAt({500, 300});  // XR 545, front probe at (545, 280)
    SharedSteps().StepDX = 8;
    Internals(*mate).FPlace = mpOnSurface;
    EXPECT_EQ(mate->ClassifyPlace(), mpOnSurface);  // never a blocked place
    using T = std::tuple<desktop::WindowHandle, std::uint32_t, std::intptr_t>;
    EXPECT_EQ(Posted(),
              (std::vector<T>{T{0, WM_MATE_MEET_MIRRORED, 0}, T{form->Handle(), WM_MATE_MEET_UNMIRRORED, 1}}));
    for (const auto& p : desk.posted) EXPECT_EQ(p.msg.lParam, 0);
}

TEST_F(EncounterTest, MovingLeftPostsTheOtherPair) {
    AnotherCowAt({420, 260, 475, 300});
    StandAt({500, 300});  // L 470
    SharedSteps().StepDX = -8;
    Internals(*mate).FPlace = mpOnSurface;
    EXPECT_EQ(mate->ClassifyPlace(), mpOnSurface);
    using T = std::tuple<desktop::WindowHandle, std::uint32_t, std::intptr_t>;
    EXPECT_EQ(Posted(),
              (std::vector<T>{T{0, WM_MATE_MEET_UNMIRRORED, 0}, T{form->Handle(), WM_MATE_MEET_MIRRORED, 1}}));
}

TEST_F(EncounterTest, AFellowMateUnderAFootOrAtTheCrownPostsNothing) {
    AnotherCowAt({400, 250, 480, 310});  // under the left foot and around
    StandAt({500, 300});
    SharedSteps().StepDX = 8;
    Internals(*mate).FPlace = mpOnSurface;
    mate->ClassifyPlace();
    AnotherCowAt({490, 255, 520, 270});  // at the crown
    mate->ClassifyPlace();
    EXPECT_TRUE(desk.posted.empty());
}

// A title is compared up to its first NUL and at most 255 bytes long.
TEST_F(EncounterTest, TitlesAreCutAtTheFirstNulAndAt255Bytes) {
    const std::string longCaption(255, 'Q');
    auto longForm = desk.CreateForm(longCaption);
    struct Case {
        std::string title;
        bool mate;
        bool longOwner;
    };
    const Case cases[] = {
        {std::string("Quorvel\0junk", 12), true, false},
        {"Quorvel junk", false, false},
        {"Quorve", false, false},
        {longCaption + "tail", true, true},
        {longCaption.substr(0, 254), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.substr(0, 20) + "... (" + std::to_string(c.title.size()) + " bytes)");
        desk.posted.clear();
        const auto other = desk.AddWindow({{420, 260, 475, 300}, c.title});
        desktop::sim::SimForm& owner = c.longOwner ? *longForm : *form;
        TZZoveziVavi longMate(view, *longForm);  // the hook ends with the newest mate; unused otherwise
        TZZoveziVavi& probing = c.longOwner ? longMate : *mate;
        Internals(probing).FPosition = {500, 300};
        owner.Place(470, 260, 76, 42);
        owner.shape = desktop::Region{};
        SharedSteps().StepDX = -8;
        Internals(probing).FPlace = mpOnSurface;
        probing.ClassifyPlace();
        EXPECT_EQ(desk.posted.size(), c.mate ? 2u : 0u);
        desk.RemoveWindow(other);
    }
}

TEST_F(EncounterTest, WindowsBearingTheCaptionThatAreNoMate) {
    AnotherCowAt({0, 0, 1024, 768});  // covers the screen
    StandAt({500, 300});
    SharedSteps().StepDX = 8;
    Internals(*mate).FPlace = mpOnSurface;
    mate->ClassifyPlace();
    EXPECT_TRUE(desk.posted.empty());
}

TEST_F(EncounterTest, OnlyTheMessageMatchingTheMirroringStartsTheMeeting) {
    mate->StartAction(std::string(quorvel::kWalk));
    Internals(*mate).FTimer.SetInterval(250);
    desk.Advance(100);
    auto& timer = static_cast<const desktop::sim::SimTimer&>(mate->Timer());
    const int restarts = timer.restarts;

    desk.PostMessage(0, WM_MATE_MEET_MIRRORED, 0, 0);  // not mirrored: starts nothing
    desk.PostMessage(form->Handle(), WM_MATE_MEET_UNMIRRORED, 1, 0);
    desk.PumpMessages();
    EXPECT_EQ(mate->State().FActionText, quorvel::kMeet);
    EXPECT_EQ(SpecialRequests(), (std::vector<TZActionType>{atMeet, atMeet}));
    EXPECT_TRUE(desk.posted[0].handled);
    EXPECT_TRUE(desk.posted[1].handled);
    EXPECT_EQ(timer.restarts, restarts + 2);  // both restart the countdown
    EXPECT_TRUE(mate->Timer().Enabled());
    EXPECT_EQ(mate->State().FStep, 0);

    // The answer equals the running action: nothing starts, the timer still
    // restarts and the message is handled.
    Internals(*mate).FStep = 2;
    desk.PostMessage(0, WM_MATE_MEET_UNMIRRORED, 7, 9);  // any wParam and lParam
    desk.PumpMessages();
    EXPECT_EQ(mate->State().FStep, 2);
    EXPECT_TRUE(desk.posted[2].handled);
    EXPECT_EQ(timer.restarts, restarts + 3);

    Internals(*mate).FMirrored = true;
    mate->StartAction(std::string(quorvel::kWalk));
    desk.PostMessage(0, WM_MATE_MEET_MIRRORED, 0, 0);
    desk.PumpMessages();
    EXPECT_EQ(mate->State().FActionText, quorvel::kMeet);
}

// A meeting action that fails to start stops the clock: the timer was
// switched off for the restart and is not switched on again.
TEST_F(EncounterTest, AMeetActionThatFailsLeavesTheTimerOff) {
    mate->StartAction(std::string(quorvel::kWalk));
    mate->OnNeedAction = [](TZActionType, std::string& action) { action = "3|-25"; };
    desk.PostMessage(0, WM_MATE_MEET_UNMIRRORED, 0, 0);
    desk.PumpMessages();
    EXPECT_EQ(desk.errors, std::vector<std::string>{"'0-25' is not a valid integer value"});
    EXPECT_FALSE(mate->Timer().Enabled());
}

TEST_F(EncounterTest, AnEmptyAnswerLeavesTheMessageAlone) {
    mate->OnNeedAction = nullptr;
    Internals(*mate).FTimer.SetEnabled(false);
    desk.PostMessage(0, WM_MATE_MEET_UNMIRRORED, 0, 0);
    desk.PostMessage(0, 1426, 0, 0);
    desk.PumpMessages();
    EXPECT_FALSE(desk.posted[0].handled);
    EXPECT_FALSE(desk.posted[1].handled);
    EXPECT_FALSE(mate->Timer().Enabled());
}

// The pair is delivered by the loop after the tick that posted it.
TEST_F(EncounterTest, TheWalkIntoAFellowMateStartsTheMeetingAfterTheTick) {
    AnotherCowAt({536, 260, 620, 300});
    Internals(*mate).FPosition = {492, 300};
    mate->ShowFrame(4);  // L 462, XR 537: the front probe finds the other cow
    form->shape = desktop::Region{};
    Internals(*mate).FPlace = mpOnSurface;
    mate->SetRunning(true);
    mate->StartAction("3|25|8,3|25|8");
    std::string actionAfterTick;
    mate->OnTick = [&] {
        actionAfterTick = mate->State().FActionText;
        form->shape = desktop::Region{};
    };
    desk.Advance(100);
    EXPECT_EQ(actionAfterTick, "3|25|8,3|25|8");  // not inside the tick
    EXPECT_EQ(desk.posted.size(), 2u);
    EXPECT_EQ(mate->State().FActionText, quorvel::kMeet);
}

}  // namespace
}  // namespace zscreenmate
