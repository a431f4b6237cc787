// The rules every desktop keeps, written once and run against each: the
// in-memory desktop (contract_sim.cpp), X11 on Xvfb with and without a window
// manager (contract_x11.cpp), and later Windows.
//
// To run the suite on another desktop, implement ContractDesktop for it (the
// application object, a way to run its loop until a state holds, and one
// window of the program), and instantiate the suite with a factory:
//
//   std::unique_ptr<ContractDesktop> MakeWin32() { return std::make_unique<Win32ContractDesktop>(); }
//   INSTANTIATE_TEST_SUITE_P(Win32, DesktopContract, ::testing::Values(ContractDesktopFactory(MakeWin32)));
//
// For Windows, RunUntil runs the message loop with a short polling timer, as
// contract_x11.cpp does, and OwnWindow is a window made with CreateWindowEx.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/application.h"
#include "desktop/timer.h"
#include "desktop/types.h"

namespace desktop::contract {

// One desktop under test.
class ContractDesktop {
public:
    virtual ~ContractDesktop() = default;
    virtual Application& App() = 0;
    // Runs the desktop's loop (its timers and its message queue) until
    // done() holds; false when it did not within a generous deadline.
    virtual bool RunUntil(const std::function<bool()>& done) = 0;
    // A window of this program, for messages addressed to it.
    virtual WindowHandle OwnWindow() = 0;
};

using ContractDesktopFactory = std::function<std::unique_ptr<ContractDesktop>()>;

class DesktopContract : public ::testing::TestWithParam<ContractDesktopFactory> {
protected:
    void SetUp() override { desk = GetParam()(); }
    void TearDown() override {
        if (desk) desk->App().SetOnMessage(nullptr);
    }
    std::unique_ptr<ContractDesktop> desk;
};

// Posted messages reach the hook in the order posted, never inside the
// posting call, with Handled starting false; a message posted to no window
// comes to the program's own queue with no window named.
TEST_P(DesktopContract, PostedMessagesReachTheHookInOrderAndLater) {
    Application& app = desk->App();
    std::vector<TMsg> received;
    bool handledCameInTrue = false;
    app.SetOnMessage([&](TMsg& msg, bool& handled) {
        handledCameInTrue |= handled;
        received.push_back(msg);
    });
    app.PostMessage(kNoWindow, 1424, 0, 0);
    app.PostMessage(desk->OwnWindow(), 1425, 1, 7);
    EXPECT_TRUE(received.empty()) << "delivered inside the posting call";
    ASSERT_TRUE(desk->RunUntil([&] { return received.size() >= 2; })) << "waited for two messages";
    EXPECT_EQ(received[0].hwnd, kNoWindow);
    EXPECT_EQ(received[0].message, 1424u);
    EXPECT_EQ(received[1].hwnd, desk->OwnWindow());
    EXPECT_EQ(received[1].message, 1425u);
    EXPECT_EQ(received[1].wParam, 1);
    EXPECT_EQ(received[1].lParam, 7);
    EXPECT_FALSE(handledCameInTrue);
}

// There is one hook: setting another replaces it.
TEST_P(DesktopContract, TheMessageHookIsASingleSlot) {
    Application& app = desk->App();
    int first = 0, second = 0;
    app.SetOnMessage([&](TMsg&, bool&) { ++first; });
    app.SetOnMessage([&](TMsg&, bool&) { ++second; });
    EXPECT_TRUE(app.HasOnMessage());
    app.PostMessage(kNoWindow, 1424, 0, 0);
    ASSERT_TRUE(desk->RunUntil([&] { return second == 1; })) << "waited for the message";
    EXPECT_EQ(first, 0);
    app.SetOnMessage(nullptr);
    EXPECT_FALSE(app.HasOnMessage());
}

// A timer ticks while enabled, keeps the interval it was given, and does
// not tick while disabled or with an interval of 0.
TEST_P(DesktopContract, TimersTickOnlyWhileEnabledWithAnInterval) {
    Application& app = desk->App();
    int ticks = 0, idle = 0, zero = 0, clock = 0;
    auto timer = app.CreateTimer([&] { ++ticks; });
    auto disabled = app.CreateTimer([&] { ++idle; });
    auto zeroInterval = app.CreateTimer([&] { ++zero; });
    auto reference = app.CreateTimer([&] { ++clock; });
    timer->SetInterval(20);
    EXPECT_EQ(timer->Interval(), 20);
    EXPECT_TRUE(timer->Enabled());
    disabled->SetInterval(20);
    disabled->SetEnabled(false);
    EXPECT_FALSE(disabled->Enabled());
    zeroInterval->SetInterval(0);
    reference->SetInterval(20);
    ASSERT_TRUE(desk->RunUntil([&] { return ticks >= 3 && clock >= 5; })) << "waited for ticks";
    EXPECT_EQ(idle, 0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(timer->Interval(), 20);
}

}  // namespace desktop::contract
