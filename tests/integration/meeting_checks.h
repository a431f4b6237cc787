// Meetings as a cow's --trace lines show them, checked the same way for the
// X11 program and the Windows one: which ticks are the meeting action, which
// messages start it, that a cow posts its meet messages in pairs, and the
// rounds of messages from another process that must start the meeting only
// when they match the cow's mirroring.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "controlli/zscreenmate/mate_place.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/state_deadline.h"

namespace meeting_checks {

constexpr int kMeetMirrored = 1424;
constexpr int kMeetUnmirrored = 1425;
// The meeting action (the quick turn) is the only one that shows frame 101
// for 50 delay units.
constexpr int kMeetDelayUnits = 50;
constexpr int kMeetOnlyFrame = 101;

inline bool IsMeetTick(const TraceLine& line, int speed) {
    return line.IsTick() && line.Int("frame") == kMeetOnlyFrame && line.Int("interval") == kMeetDelayUnits * speed;
}

// A meet message that the cow acted on and whose number matches its
// mirroring: the one that starts the meeting action.
inline bool IsMatchingMeetMessage(const TraceLine& line) {
    if (!line.IsMessage() || line.Int("handled") != 1) return false;
    return (line.Int("message") == kMeetMirrored) == (line.Int("mirrored") == 1);
}

// The meet messages a cow sends come from its own front probe in pairs: the
// first to no window with wParam 0, the second to its own window with
// wParam 1.
inline void ExpectMeetMessagesInPairs(const std::vector<TraceLine>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].IsMessage() || lines[i].Int("hwnd") != 0) continue;
        ASSERT_TRUE(lines[i + 1].IsMessage()) << "a meet message to no window without its partner";
        EXPECT_EQ(lines[i].Int("wparam"), 0);
        EXPECT_EQ(lines[i + 1].Int("wparam"), 1);
        EXPECT_NE(lines[i + 1].Int("hwnd"), 0);
        EXPECT_NE(lines[i].Int("message"), lines[i + 1].Int("message"));
    }
}

// Sends meet message `message` in round `round` from another process.
using SendMeetMessage = std::function<void(int round, int message)>;
// Checks the trace line of a message sent in round `round`.
using CheckMessageLine = std::function<void(const TraceLine& line, int round)>;

// Up to eight rounds, each sending both meet messages to a walking cow, the
// one that does not match its mirroring first (once the meeting has run,
// its flip makes the other number match). A matching message must show the
// meeting action within three ticks, from its first step, and the cow is let
// finish it; the other must not. Rounds end once both kinds were seen; a
// turn at an edge (the same action) proves nothing and is passed over.
inline void ExpectMeetingOnlyOnMatchingMessages(CowProcess& cow, int speed, const SendMeetMessage& send,
                                                const CheckMessageLine& checkLine) {
    const auto isTick = [](const TraceLine& l) { return l.IsTick(); };
    bool sawMatching = false, sawOther = false;
    for (int round = 0; round < 8 && !(sawMatching && sawOther); ++round) {
        auto last = cow.LastTick();
        ASSERT_TRUE(last);
        const bool mirrored = last->Int("mirrored") == 1;
        for (int message :
             {mirrored ? kMeetUnmirrored : kMeetMirrored, mirrored ? kMeetMirrored : kMeetUnmirrored}) {
            const std::size_t from = cow.LineCount();
            ASSERT_NO_FATAL_FAILURE(send(round, message));
            auto line = cow.WaitForFrom(
                from, [](const TraceLine& l) { return l.IsMessage(); }, kStateDeadline);
            ASSERT_TRUE(line) << "no trace of message " << message << "\n" << cow.Stderr();
            EXPECT_EQ(line->Int("message"), message);
            EXPECT_EQ(line->Int("handled"), 1);
            checkLine(*line, round);

            // The next three ticks show whether the meeting action started.
            std::size_t lineIndex = cow.LineCount();
            const auto lines = cow.Lines();
            for (std::size_t i = from; i < lines.size(); ++i)
                if (lines[i].IsMessage()) {
                    lineIndex = i;
                    break;
                }
            std::vector<TraceLine> after;
            for (int n = 0; n < 3; ++n) {
                auto tick = cow.WaitForFrom(lineIndex + 1 + after.size(), isTick, kStateDeadline);
                ASSERT_TRUE(tick) << cow.Stderr();
                after.push_back(*tick);
            }
            const bool meetShown =
                std::any_of(after.begin(), after.end(), [&](const TraceLine& t) { return IsMeetTick(t, speed); });
            const bool atEdge = std::any_of(after.begin(), after.end(), [](const TraceLine& t) {
                return t.Int("place") == zscreenmate::mpAtEdge;
            });
            if (atEdge) continue;
            if (IsMatchingMeetMessage(*line)) {
                sawMatching = true;
                EXPECT_TRUE(meetShown) << "message " << message << " with mirrored=" << line->Int("mirrored")
                                       << " did not start the meeting action";
                EXPECT_EQ(after[0].Int("step"), 1);
                // The meeting action ends with a flip; let it finish,
                ASSERT_TRUE(cow.WaitForFrom(
                    lineIndex + 1,
                    [&](const TraceLine& l) { return l.IsTick() && l.Int("mirrored") != line->Int("mirrored"); },
                    kStateDeadline));
                // and the next action begin, so that a matching message can start it again.
                ASSERT_TRUE(cow.WaitForFrom(cow.LineCount(), isTick, kStateDeadline));
            } else {
                sawOther = true;
                EXPECT_FALSE(meetShown) << "message " << message << " with mirrored=" << line->Int("mirrored")
                                        << " started the meeting action";
            }
        }
    }
    EXPECT_TRUE(sawMatching) << "no matching meet message was seen away from an edge";
    EXPECT_TRUE(sawOther) << "no other meet message was seen away from an edge";
}

}  // namespace meeting_checks
