// The component: construction, the message hook, parenting, the mouse, the
// anchor model and the speed factor.
#include <gtest/gtest.h>

#include "desktop/errors.h"
#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

using desktop::TMouseButton;
using desktop::sim::FormCall;

using ComponentTest = MateTest;

// The timer already runs at 100 ms once the component is built; what keeps the mate idle is
// FRunning being false, so a host has to arm it with SetRunning.
TEST_F(ComponentTest, StartsIdleWithItsDefaults) {
    EXPECT_FALSE(mate->State().FRunning);
    EXPECT_EQ(mate->State().FPlace, mpNone);
    EXPECT_EQ(mate->State().FSpeedFactor, 10);
    EXPECT_FALSE(mate->State().FMirrored);
    EXPECT_FALSE(mate->State().FAccelerateFall);
    EXPECT_FALSE(mate->ExternalRes());
    EXPECT_FALSE(mate->SoundOn());
    EXPECT_TRUE(mate->State().FNeedsPaint);
    EXPECT_EQ(mate->KeyColor(), desktop::clWhite);
    EXPECT_EQ(mate->Tolerance(), desktop::clBlack);
    EXPECT_EQ(mate->Actions().Count(), 0);
    EXPECT_TRUE(mate->FrameBitmap().Empty());
    EXPECT_EQ(mate->Timer().Interval(), 100);
    EXPECT_TRUE(mate->Timer().Enabled());

    // Ticks do nothing until the host arms the mate, not even to the timer.
    mate->Actions().Add("3|25");
    // Ten intervals of 100 ms go by, and the action "3|25" gives a tick something to show. An
    // empty call list therefore means that the ticks held back, not that they had nothing to do.
    desk.Advance(1000);
    EXPECT_TRUE(form->calls.empty());
    EXPECT_EQ(mate->Timer().Interval(), 100);
    EXPECT_TRUE(mate->Timer().Enabled());
}

TEST_F(ComponentTest, HoldsTheSingleMessageHookSlot) {
    int earlier = 0;
    // The fixture's mate has to go before the test sets its own handler: its destructor empties
    // the slot and would take that handler with it.
    mate.reset();
    desk.SetOnMessage([&](desktop::TMsg&, bool&) { ++earlier; });
    mate = std::make_unique<TZZoveziVavi>(view, *form);  // replaces the handler
    mate->Actions().Add("3|25");
    mate->OnNeedAction = [](TZActionType k, std::string& a) { a = k == atMeet ? "2|50" : ""; };
    desk.PostMessage(0, WM_MATE_MEET_UNMIRRORED, 0, 0);
    desk.PumpMessages();
    EXPECT_EQ(earlier, 0);
    EXPECT_TRUE(desk.posted.back().handled);

    // A second component takes the slot; destroying either one empties it.
    auto second = std::make_unique<TZZoveziVavi>(view, *form);
    // The slot remembers no earlier handler. After this the first mate is still alive, yet no
    // message reaches it through the hook.
    second.reset();
    EXPECT_FALSE(desk.HasOnMessage());
    mate.reset();
    EXPECT_FALSE(desk.HasOnMessage());
}

TEST_F(ComponentTest, ParentMustBeAForm) {
    mate->SetParent(nullptr);  // no parent raises nothing
    mate->SetParent(form.get());
    EXPECT_TRUE(form->borderless);
    // Declared outside the try block because Parent() still points at it after the exception has
    // been caught.
    desktop::Control panel;
    try {
        mate->SetParent(&panel);
        FAIL() << "no error";
    } catch (const desktop::Exception& e) {
        EXPECT_STREQ(e.what(), "Please drop on a form");
    }
    EXPECT_EQ(mate->Parent(), &panel);  // set before the error is raised
}

TEST_F(ComponentTest, SpeedFactorTakesOneToAHundred) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 10}, {101, 10}, {-4, 10}, {1, 1}, {100, 100}, {55, 55},
    };
    for (auto [value, expected] : cases) {
        // Every case starts from 10 again, so a refused value reads 10 and an accepted one cannot
        // leak into the next case.
        Internals(*mate).FSpeedFactor = 10;
        mate->SetSpeedFactor(value);
        EXPECT_EQ(mate->State().FSpeedFactor, expected) << value;
    }
}

TEST_F(ComponentTest, AnchorOperationsPlaceTheForm) {
    Internals(*mate).FPosition = {500, 300};
    form->calls.clear();
    // The form's corner is the position less the anchor, and each setter applies it at once: Top
    // becomes 300 - 39 = 261 and Left becomes 500 - 34 = 466.
    mate->SetAnchorY(39);
    mate->SetAnchorX(34);
    EXPECT_EQ(form->Top(), 261);
    EXPECT_EQ(form->Left(), 466);
    EXPECT_EQ(mate->State().FAnchorX, 34);
    EXPECT_EQ(mate->State().FAnchorY, 39);

    form->calls.clear();
    mate->MoveAnchorTo(mate->State().FPosition);  // P may be FPosition itself
    mate->MoveAnchorTo({100, 50});
    // Each move places the form with two calls, even the first one, which changes nothing. Entries
    // 2 and 3 thus belong to the second move: 100 - 34 = 66 and 50 - 39 = 11.
    ASSERT_EQ(form->calls.size(), 4u);
    EXPECT_EQ(form->calls[2].kind, FormCall::SetLeft);  // Left first, then Top
    EXPECT_EQ(form->calls[2].value, 66);
    EXPECT_EQ(form->calls[3].kind, FormCall::SetTop);
    EXPECT_EQ(form->calls[3].value, 11);
    EXPECT_EQ(mate->State().FPosition, (TPoint{100, 50}));
}

TEST_F(ComponentTest, AnchorArithmeticStopsAtTheEndsOfTheRange) {
    mate->SetAnchorX(100);
    // INT32_MIN + 5 - 100 lies 95 below the smallest 32-bit value. The subtraction must stop at
    // INT32_MIN, since a wrapped result would throw the form to the far right.
    mate->MoveAnchorTo({INT32_MIN + 5, INT32_MAX});
    EXPECT_EQ(form->Left(), INT32_MIN);
    EXPECT_EQ(form->Top(), INT32_MAX);
}

TEST_F(ComponentTest, LeftPressDragsAndTheMateGoesOnFromTheDrop) {
    mate->SetRunning(true);
    // The anchors are written straight into the fields, because the setters would also move the
    // form.
    Internals(*mate).FAnchorX = 34;
    Internals(*mate).FAnchorY = 39;
    form->Place(400, 300, 81, 41);
    form->dropAt = TPoint{120, 80};
    bool runningDuringDrag = true;
    // The flag is sampled while the drag is in progress; after MouseDown returns, FRunning is true
    // again and the pause could no longer be seen.
    form->duringDrag = [&] { runningDuringDrag = mate->State().FRunning; };
    std::vector<std::string> notes;
    mate->OnMouseDownNotify = [&](const std::string& id, TMouseButton b, desktop::TShiftState, std::int32_t x,
                                  std::int32_t y) {
        notes.push_back("down id='" + id + "' b=" + std::to_string(int(b)) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    };

    mate->MouseDown(TMouseButton::mbLeft, desktop::ssLeft, 10, 12);
    EXPECT_FALSE(runningDuringDrag);
    EXPECT_TRUE(mate->State().FRunning);
    // The new position is worked back from the drop: 120 + 34 = 154 and 80 + 39 = 119. Without
    // this the next step would pull the form back to where it was before the drag.
    EXPECT_EQ(mate->State().FPosition, (TPoint{154, 119}));
    EXPECT_EQ(form->Left(), 120);  // the window stays where it was dropped
    EXPECT_EQ(form->Top(), 80);
    EXPECT_EQ(notes, std::vector<std::string>{"down id='' b=0 10,12"});

    // A double click's second press drags too.
    form->calls.clear();
    // The shift state holds two flags here, so ssLeft has to be tested as a bit; comparing the
    // whole value with ssLeft would miss this press.
    mate->MouseDown(TMouseButton::mbLeft, desktop::ssLeft | desktop::ssDouble, 1, 1);
    EXPECT_EQ(form->calls.front().kind, FormCall::DragMove);
}

TEST_F(ComponentTest, OtherButtonsOnlyNotify) {
    int downs = 0;
    mate->OnMouseDownNotify = [&](auto&&...) { ++downs; };
    const std::pair<TMouseButton, desktop::TShiftState> presses[] = {
        {TMouseButton::mbRight, desktop::ssRight},
        {TMouseButton::mbMiddle, desktop::ssMiddle},
        {TMouseButton::mbLeft, 0},  // a left button without ssLeft
    };
    for (auto [button, shift] : presses) mate->MouseDown(button, shift, 5, 5);
    EXPECT_EQ(downs, 3);
    EXPECT_TRUE(form->calls.empty());
    EXPECT_FALSE(mate->State().FRunning);
}

TEST_F(ComponentTest, MoveAndReleaseDrawAPendingFrameAndNotify) {
    std::vector<std::string> seen;
    mate->OnMouseMoveNotify = [&](const std::string& id, desktop::TShiftState, std::int32_t x, std::int32_t) {
        seen.push_back("move" + id + std::to_string(x));
    };
    mate->OnMouseUpNotify = [&](const std::string& id, TMouseButton, desktop::TShiftState, std::int32_t x,
                                std::int32_t) { seen.push_back("up" + id + std::to_string(x)); };
    // No frame has been shown yet, so a small bitmap is put in by hand to give the pending paint
    // something to draw.
    Internals(*mate).FFrameBitmap = desktop::Bitmap(2, 2, desktop::clWhite);
    mate->MouseMove(0, 3, 4);
    EXPECT_EQ(form->drawCount, 1);  // FNeedsPaint was set from construction
    // The move has drawn the frame and cleared FNeedsPaint, so the release only notifies.
    mate->MouseUp(TMouseButton::mbLeft, 0, 7, 8);
    EXPECT_EQ(form->drawCount, 1);  // nothing new to draw
    EXPECT_EQ(seen, (std::vector<std::string>{"move3", "up7"}));

    // A frame made ready since is drawn by the release.
    Internals(*mate).FNeedsPaint = true;
    mate->MouseUp(TMouseButton::mbLeft, 0, 9, 8);
    EXPECT_EQ(form->drawCount, 2);
    EXPECT_FALSE(mate->State().FNeedsPaint);
}

}  // namespace
}  // namespace zscreenmate
