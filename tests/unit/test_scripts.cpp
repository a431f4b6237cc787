// Action scripts: the tokenisers, the integer conversion and StartAction.
#include <gtest/gtest.h>

#include "desktop/errors.h"
#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

// Checks how an action script, steps split by commas and fields split by '|', becomes entries of
// the shared step table. The first tests call the tokenisers and the integer conversion directly;
// the others run StartAction on the fixture's mate and then read SharedSteps().ActionFrames and
// the mate's state. StartAction writes the entries its script needs and ends them with an entry
// whose Interval is 0, so what lies beyond stays from earlier actions. Several tests plant values
// there first, to tell a written field from an untouched one.
struct TokenCase {
    const char* sep;
    const char* text;
    std::int32_t count;
    std::vector<std::string> tokens;
};

TEST(Tokens, SplitAsTheScanDefines) {
    const TokenCase cases[] = {
        {",", "", 0, {}},
        {",", "abc", 1, {"abc"}},
        {",", ",", 1, {""}},
        {",", ",a", 2, {"", "a"}},
        {",", "a,,b", 3, {"a", "", "b"}},
        {",", "a,", 1, {"a"}},       // one separator at the end adds no token
        {",", "a,,", 2, {"a", ""}},  // two add one empty token
        {"|", "4|25|2||1", 5, {"4", "25", "2", "", "1"}},
        {"ab", "xabyabz", 3, {"x", "y", "z"}},  // a longer separator
        {"", "a,b", 1, {"a,b"}},                // an empty separator never occurs
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(std::string("sep '") + c.sep + "' text '" + c.text + "'");
        EXPECT_EQ(CountTokens(c.sep, c.text), c.count);
        for (std::size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(GetToken(c.sep, std::int32_t(i), c.text), c.tokens[i]);
        EXPECT_EQ(GetToken(c.sep, c.count, c.text), "");  // beyond the last token
        // An index out of range gives an empty string at both ends and does not throw, so the
        // result alone cannot tell a missing token from an empty one: for "a,,b" indexes 1 and 3
        // both give "". Only CountTokens tells them apart.
        EXPECT_EQ(GetToken(c.sep, -1, c.text), "");
    }
}

TEST(StrToInt, ConvertsDecimalAndHexadecimal) {
    // The leading zero never means octal: "025" is 25, not 21. It matters because StartAction puts
    // a "0" before a field's text, which makes an empty field 0 and turns "x1F" into "0x1F".
    const std::pair<const char*, std::int32_t> good[] = {
        {"0", 0},
        {"0007", 7},
        {"025", 25},
        {"0x1F", 31},
        {"0X1f", 31},
        {"02147483647", 2147483647},
        {"0x7FFFFFFF", 2147483647},
    };
    for (auto [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;

    // With that zero in front, a signed field such as "-5" arrives as "0-5" and is refused. The
    // two limits are one past the largest 32-bit value, and the hexadecimal one must not wrap to a
    // negative number.
    const char* bad[] = {"0-5", "0 5", "05 ", "0+5", "0x", "00x1F", "0$1F", "02147483648", "0x80000000", "0a", ""};
    for (const char* text : bad) {
        try {
            StrToInt(text);
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "converted " << text;
        } catch (const desktop::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

using StartActionTest = MateTest;

// The arguments do not follow the script's field order, which is frame, delay, dx, dy, loop,
// sound, flip: here the interval comes before the frame.
void ExpectEntry(int index, std::int32_t interval, std::int32_t frame, std::int32_t dx, std::int32_t dy,
                 std::int32_t loopTo, const std::string& sound, std::int32_t flip) {
    SCOPED_TRACE("entry " + std::to_string(index));
    const TZActionFrame& e = SharedSteps().ActionFrames[std::size_t(index)];
    EXPECT_EQ(e.Interval, interval);
    EXPECT_EQ(e.Frame, frame);
    EXPECT_EQ(e.DX, dx);
    EXPECT_EQ(e.DY, dy);
    EXPECT_EQ(e.LoopTo, loopTo);
    EXPECT_EQ(e.Sound, sound);
    EXPECT_EQ(e.Flip, flip);
}

TEST_F(StartActionTest, ParsesTheWalk) {
    // Entry 4 is where the end marker of a four-step script lands. Its 99 has to become 0 while
    // the other six values survive.
    SharedSteps().ActionFrames[4] = {99, 7, 1, 1, 1, "old", 1};
    Internals(*mate).FStep = 3;
    mate->StartAction("3|25|8,4|25|2,3|25|8,4|25|2||1");
    // The stored interval is the delay times the speed factor, here 25 * 10 = 250.
    ExpectEntry(0, 250, 3, 8, 0, 0, "", 0);
    ExpectEntry(1, 250, 4, 2, 0, 0, "", 0);
    ExpectEntry(2, 250, 3, 8, 0, 0, "", 0);
    // LoopTo holds a step number counted from 1, while the table is indexed from 0; 0 means the
    // script gave no loop.
    ExpectEntry(3, 250, 4, 2, 0, 1, "", 0);
    ExpectEntry(4, 0, 7, 1, 1, 1, "old", 1);  // the terminator keeps its other fields
    EXPECT_EQ(mate->State().FStep, 0);
    EXPECT_EQ(mate->State().FActionText, "3|25|8,4|25|2,3|25|8,4|25|2||1");
}

TEST_F(StartActionTest, ParsesTheCloseUpAndMoo) {
    mate->StartAction(std::string(quorvel::kCloseUpAndMoo));
    // Entry 7 is the eighth step: a delay of 265 becomes 2650, and the sound field stays text.
    ExpectEntry(7, 2650, 104, 0, 0, 0, "1", 0);
    EXPECT_EQ(SharedSteps().ActionFrames[9].Frame, 1);
    EXPECT_EQ(SharedSteps().ActionFrames[10].Interval, 0);
}

TEST_F(StartActionTest, FieldRules) {
    mate->StartAction("2|80,1|80,101|80,1|80|||||1");
    ExpectEntry(3, 800, 1, 0, 0, 0, "", 1);  // the flip after four empty fields

    // Numbers may have leading zeros or an x for hexadecimal: x1F is 31, giving 310, and x10 is
    // 16. The sound is taken as it stands, with its leading space.
    mate->StartAction("007|x1F|x10|0|0| s|1|9|9");  // fields after the seventh are ignored
    ExpectEntry(0, 310, 7, 16, 0, 0, " s", 1);
    EXPECT_EQ(SharedSteps().ActionFrames[1].Interval, 0);
    EXPECT_EQ(SharedSteps().ActionFrames[1].Frame, 1);  // left by the previous action

    mate->StartAction("3|25,,4|25,");  // a middle empty step; a trailing comma adds none
    // An empty step writes all its fields, so the Frame 1 left here by the first script becomes 0.
    // The end marker would have left it.
    ExpectEntry(1, 0, 0, 0, 0, 0, "", 0);
    ExpectEntry(2, 250, 4, 0, 0, 0, "", 0);
    EXPECT_EQ(SharedSteps().ActionFrames[3].Interval, 0);
}

TEST_F(StartActionTest, SpeedFactorActsWhenParsed) {
    mate->SetSpeedFactor(6);
    mate->StartAction("3|25");
    EXPECT_EQ(SharedSteps().ActionFrames[0].Interval, 150);
    // The table holds the finished product 25 * 6 = 150, so a new factor has no effect until a
    // script is parsed again.
    mate->SetSpeedFactor(14);
    EXPECT_EQ(SharedSteps().ActionFrames[0].Interval, 150);
}

TEST_F(StartActionTest, AsksForTheFallEveryTimeAndUsesItOnlyWhenChoosingWhileFalling) {
    AnswerLikeTheCow();
    Internals(*mate).FPlace = mpOnSurface;
    mate->StartAction("2|50");
    // The fall is requested even though a script was passed in, and the answer is then dropped.
    EXPECT_EQ(requests, std::vector<TZActionType>{atFall});
    EXPECT_EQ(mate->State().FActionText, "2|50");

    Internals(*mate).FPlace = mpFalling;
    mate->StartAction("");
    EXPECT_EQ(mate->State().FActionText, quorvel::kFall);
    EXPECT_EQ(desk.drawRanges.size(), 0u);  // no random line was needed

    Internals(*mate).FPlace = mpOnSurface;
    // Draws count from 0, so 9 out of a range of 10 picks the last line of the list.
    desk.draws = {9};
    mate->StartAction("");
    EXPECT_EQ(mate->State().FActionText, quorvel::kCloseUpAndMoo);
    EXPECT_EQ(desk.drawRanges, std::vector<std::int32_t>{10});
}

TEST_F(StartActionTest, EmptyFallAnswerWhileFallingDrawsALine) {
    mate->Actions().Add("3|25");
    mate->Actions().Add("4|25");
    // An empty answer counts as none, so the mate falls back to a random line even while falling;
    // draw 1 picks the second one.
    mate->OnNeedAction = [](TZActionType, std::string& a) { a.clear(); };
    Internals(*mate).FPlace = mpFalling;
    desk.draws = {1};
    // Only the difference is checked, so earlier calls do not matter.
    const int before = desk.randomizeCount;
    mate->StartAction("");
    EXPECT_EQ(mate->State().FActionText, "4|25");
    EXPECT_EQ(desk.randomizeCount, before + 1);
}

TEST_F(StartActionTest, AtEdgeTurnsBackIntoOnSurfaceOnlyWithoutText) {
    mate->Actions().Add("3|25");
    Internals(*mate).FPlace = mpAtEdge;
    mate->StartAction("4|25");
    EXPECT_EQ(mate->State().FPlace, mpAtEdge);
    // The place changes only when StartAction has to choose the action itself. With one line in
    // the list, the choice can only be "3|25".
    mate->StartAction("");
    EXPECT_EQ(mate->State().FPlace, mpOnSurface);
    EXPECT_EQ(mate->State().FActionText, "3|25");
}

TEST_F(StartActionTest, AFieldThatDoesNotConvertStopsTheParse) {
    mate->StartAction("3|25");
    SharedSteps().ActionFrames[1] = {40, 9, 9, 9, 0, "keep", 0};
    SharedSteps().ActionFrames[2].Interval = 33;
    // Neither value is what a completed start leaves, so the checks below show the order: the
    // repeat count and the action text are set before the parse, the step only after it.
    Internals(*mate).FRepeatCount = 5;
    Internals(*mate).FStep = 1;
    try {
        mate->StartAction("2|50,4|-5|1");
        FAIL() << "no error";
    } catch (const desktop::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'0-5' is not a valid integer value");
    }
    // Steps parsed before the error stay in the table; nothing is rolled back.
    ExpectEntry(0, 500, 2, 0, 0, 0, "", 0);
    EXPECT_EQ(SharedSteps().ActionFrames[1].Frame, 4);      // written before the failing field
    EXPECT_EQ(SharedSteps().ActionFrames[1].Interval, 40);  // the failing field and those after it are not
    EXPECT_EQ(SharedSteps().ActionFrames[2].Interval, 33);  // nor is the terminator
    EXPECT_EQ(mate->State().FActionText, "2|50,4|-5|1");
    EXPECT_EQ(mate->State().FRepeatCount, 0);
    EXPECT_EQ(mate->State().FStep, 1);
}

TEST_F(StartActionTest, AnEmptyListFailsBeforeParsing) {
    // The repeat count is cleared before a line is chosen, but the text is replaced only after the
    // choice succeeds, so "old" survives.
    Internals(*mate).FRepeatCount = 3;
    Internals(*mate).FActionText = "old";
    try {
        mate->StartAction("");
        FAIL() << "no error";
    } catch (const desktop::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(mate->State().FRepeatCount, 0);
    EXPECT_EQ(mate->State().FActionText, "old");
}

// Scripts the table has no room for are refused before anything is written.
TEST_F(StartActionTest, RefusesScriptsThatDoNotFitTheTable) {
    std::string fifty, fiftyOne;
    for (int i = 0; i < 50; ++i) {
        if (i > 0) fifty += ',';
        fifty += "3|1";
    }
    fiftyOne = fifty + ",4|1";
    mate->StartAction(fifty);
    // Fifty steps fill entries 0 to 49 and the end marker takes entry 50, so the table needs one
    // entry more than the step limit.
    EXPECT_EQ(SharedSteps().ActionFrames[49].Interval, 10);
    EXPECT_EQ(SharedSteps().ActionFrames[50].Interval, 0);

    // Parsing would write 3 here, so a surviving 77 proves that the count is checked before the
    // first write.
    SharedSteps().ActionFrames[0].Frame = 77;
    EXPECT_THROW(
        {
            try {
                // The inner handler checks the message and throws again, so that EXPECT_THROW
                // still sees the exception and checks its type.
                mate->StartAction(fiftyOne);
            } catch (const desktop::Exception& e) {
                EXPECT_STREQ(e.what(), "The action has 51 steps; at most 50 are allowed");
                throw;
            }
        },
        desktop::Exception);
    EXPECT_EQ(SharedSteps().ActionFrames[0].Frame, 77);

    try {
        mate->StartAction("3|25,4|25|||3");
        FAIL() << "no error";
    } catch (const desktop::Exception& e) {
        EXPECT_STREQ(e.what(), "Step 2 loops back to step 3, past the last step 2 of the action");
    }
    mate->StartAction("3|25,4|25|||2");  // a step may loop to itself
    EXPECT_EQ(SharedSteps().ActionFrames[1].LoopTo, 2);
}

TEST_F(StartActionTest, ADelayWhoseIntervalDoesNotFitIsAnError) {
    mate->SetSpeedFactor(100);
    mate->StartAction("3|21474836");  // 2147483600 still fits
    EXPECT_EQ(SharedSteps().ActionFrames[0].Interval, 2147483600);
    try {
        // 21474837 * 100 is 2147483700, just past the 32-bit limit of 2147483647.
        mate->StartAction("3|21474837");
        FAIL() << "no error";
    } catch (const desktop::Exception& e) {
        EXPECT_STREQ(e.what(), "Step 1: the delay 21474837 times the speed factor 100 is too long for the timer");
    }
}

}  // namespace
}  // namespace zscreenmate
