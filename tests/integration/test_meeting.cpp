// Meetings between running cows, seen through their --trace lines: two
// programs walking towards each other on one wide window of another process
// meet and walk back; and meet messages sent by another process start the
// meeting action only when they match the cow's mirroring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "tests/integration/meeting_checks.h"
#include "tests/integration/program_runner.h"
#include "tests/integration/xfixture_client.h"

namespace {

using namespace std::chrono_literals;
using namespace meeting_checks;

bool OnGround(const TraceLine& tick) {
    const auto place = tick.Int("place");
    using namespace zscreenmate;
    return place == mpOnSurface || place == mpBlockedRight || place == mpBlockedLeft || place == mpAtEdge;
}

int Sign(long long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Scans one cow's trace for a meeting that it performed and after which it
// walked back: a matching meet message, the meeting action's frame within
// the next ticks, and then a first sideways step against the direction it
// walked in before the message.
bool MetAndWalkedBack(const std::vector<TraceLine>& lines, int speed, std::string& story) {
    int lastDirection = 0;
    const TraceLine* previousTick = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TraceLine& line = lines[i];
        if (line.IsTick()) {
            if (previousTick && OnGround(*previousTick) && OnGround(line)) {
                const long long dx = line.Int("x") - previousTick->Int("x");
                if (dx != 0 && std::llabs(dx) <= 16) lastDirection = Sign(dx);
            }
            previousTick = &line;
            continue;
        }
        if (!IsMatchingMeetMessage(line) || lastDirection == 0) continue;

        bool meetShown = false;
        int ticksSeen = 0;
        const TraceLine* before = nullptr;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const TraceLine& after = lines[j];
            if (!after.IsTick()) continue;
            ++ticksSeen;
            if (ticksSeen <= 3 && IsMeetTick(after, speed)) meetShown = true;
            if (!meetShown && ticksSeen > 3) break;
            if (meetShown && before && OnGround(*before) && OnGround(after)) {
                const long long dx = after.Int("x") - before->Int("x");
                if (dx != 0 && std::llabs(dx) <= 16) {
                    if (Sign(dx) == -lastDirection) {
                        story = "meeting at x=" + std::to_string(before->Int("x")) + ", walked " +
                                (lastDirection > 0 ? "right" : "left") + " before and back after";
                        return true;
                    }
                    break;
                }
            }
            before = &after;
        }
    }
    return false;
}

// What a cow did, for a failure message: the ticks by place, and the ticks
// that followed each message in its trace.
std::string Summary(const std::vector<TraceLine>& lines) {
    std::map<long long, int> places;
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].IsTick()) {
            ++places[lines[i].Int("place")];
            continue;
        }
        if (!lines[i].IsMessage()) continue;
        out += "\n  message=" + std::to_string(lines[i].Int("message")) +
               " mirrored=" + std::to_string(lines[i].Int("mirrored")) + " then:";
        int shown = 0;
        for (std::size_t j = i + 1; j < lines.size() && shown < 16; ++j) {
            if (!lines[j].IsTick()) continue;
            ++shown;
            out += " " + std::to_string(lines[j].Int("frame")) + "@" + std::to_string(lines[j].Int("x")) + "/" +
                   std::to_string(lines[j].Int("place")) + (lines[j].Int("mirrored") ? "m" : "");
        }
    }
    std::string head = "ticks by place:";
    for (const auto& [place, count] : places) head += " " + std::to_string(place) + ":" + std::to_string(count);
    return head + out;
}

TEST(Meeting, TwoCowsWalkingTowardsEachOtherMeetAndWalkBack) {
    constexpr int kSpeed = 1;  // the fastest: meetings come often
    XFixtureClient fixture(XfixturePath());
    // One window of another program as wide as the screen: both cows land on
    // it and walk to and fro, off its sides and in again from the top, and so
    // into each other. It has no ends inside the screen: where two cows crowd
    // at a window's end, one can stand with a foot
    // on the other cow and the other foot past the end, which is no ground,
    // and fall through to the bottom of the screen.
    fixture.Create("Ground 0 400 1024 200");

    const std::vector<std::string> args = {"--trace", "--no-sound", "--speed", std::to_string(kSpeed)};
    auto first = CowProcess::Start(args);
    ASSERT_TRUE(
        first->WaitFor([](const TraceLine& l) { return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface; },
                       kStateDeadline))
        << first->Stderr();
    // Started apart in time, the second cow draws another place and actions.
    auto second = CowProcess::Start(args);

    const auto started = std::chrono::steady_clock::now();
    std::string firstStory, secondStory;
    const auto deadline = std::chrono::steady_clock::now() + kRandomWalkDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool firstDone = MetAndWalkedBack(first->Lines(), kSpeed, firstStory);
        const bool secondDone = MetAndWalkedBack(second->Lines(), kSpeed, secondStory);
        if (firstDone && secondDone) break;
        ASSERT_TRUE(first->Running()) << first->HowItEnded() << ":\n" << first->Stderr();
        ASSERT_TRUE(second->Running()) << second->HowItEnded() << ":\n" << second->Stderr();
        std::this_thread::sleep_for(200ms);
    }
    auto countMatching = [](const std::vector<TraceLine>& lines) {
        int n = 0;
        for (const auto& l : lines) n += IsMatchingMeetMessage(l);
        return n;
    };
    EXPECT_FALSE(firstStory.empty()) << "first cow: " << countMatching(first->Lines())
                                     << " matching meet messages, none followed by the meeting and a walk back\n"
                                     << Summary(first->Lines());
    EXPECT_FALSE(secondStory.empty()) << "second cow: " << countMatching(second->Lines())
                                      << " matching meet messages, none followed by the meeting and a walk back\n"
                                      << Summary(second->Lines());
    std::cout
        << "after "
        << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
        << " s\n";
    std::cout << "first cow: " << firstStory << "\nsecond cow: " << secondStory << "\n";

    for (CowProcess* cow : {first.get(), second.get()}) ExpectMeetMessagesInPairs(cow->Lines());
}

// Sends a message to the cow's window through the quorvel-send tool.
void Send(unsigned long window, long long message, long long wParam = 0, long long lParam = 0) {
    const std::string command = std::string(QUORVEL_SEND_PATH) + " " + std::to_string(window) + " " +
                                std::to_string(message) + " " + std::to_string(wParam) + " " +
                                std::to_string(lParam);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Meeting, MessagesFromAnotherProcessStartTheMeetingOnlyWhenTheyMatchTheMirroring) {
    constexpr int kSpeed = 10;  // slow: the cow stays far from the field's ends
    // A field to walk on, away from the screen's sides.
    XFixtureClient fixture(XfixturePath());
    fixture.Create("field 150 400 724 200");
    auto cow = CowProcess::Start({"--trace", "--no-sound", "--speed", std::to_string(kSpeed)});
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window; the cow wrote:\n" << cow->Stderr();
    // Landed and past the landing: an action of the general list runs.
    ASSERT_TRUE(cow->WaitFor(
        [](const TraceLine& l) {
            return l.IsTick() && l.Int("place") == zscreenmate::mpOnSurface &&
                   (l.Int("frame") == 3 || l.Int("frame") == 4 || l.Int("frame") >= 100);
        },
        kStateDeadline))
        << cow->Stderr();

    // Messages of other numbers, and meet messages with any parameters
    // other than the ones a cow sends, are handled alike or ignored safely.
    const std::size_t quietFrom = cow->LineCount();
    Send(window, 0);
    Send(window, 1423, -1, -1);
    Send(window, 0xFFFFFFFFLL, 2147483647, -2147483648LL);
    ASSERT_TRUE(SyncWith(window)) << "waited for the cow to answer a sync request after the messages";
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
    ASSERT_TRUE(cow->WaitForFrom(
        quietFrom, [](const TraceLine& l) { return l.IsTick(); }, kStateDeadline));

    const long long parameters[][2] = {{0, 0}, {1, 0}, {-7, 123456}, {2147483647, -2147483648LL}};
    ExpectMeetingOnlyOnMatchingMessages(
        *cow, kSpeed,
        [&](int round, int message) { Send(window, message, parameters[round % 4][0], parameters[round % 4][1]); },
        [&](const TraceLine& line, int round) {
            EXPECT_EQ(line.Int("hwnd"), static_cast<long long>(window));
            EXPECT_EQ(line.Int("wparam"), parameters[round % 4][0]);
            EXPECT_EQ(line.Int("lparam"), parameters[round % 4][1]);
        });
    EXPECT_TRUE(cow->Running());
}

}  // namespace
