// Helpers of the tests of the real program on a Wayland desktop with a
// native window at a known place (KWin, GNOME Shell): a cow started until
// one drops in above the window, and the clean end of a cow.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace native_window_checks {

using program_test::AtBottom;
using program_test::IsTick;
using program_test::kBottomY;
using program_test::OnSurfaceAt;

inline void EndCleanly(CowProcess& cow) {
    cow.Signal(SIGTERM);
    auto status = cow.WaitExit(kStateDeadline);
    ASSERT_TRUE(status) << "the cow did not end on SIGTERM";
    EXPECT_EQ(*status, 0) << cow.Stderr();
}

// A cow that falls with both feet over `window`: a cow drops in at a random
// place, so one that does not is ended and another started.
inline std::unique_ptr<CowProcess> CowFallingOnto(const WindowRect& window, const std::vector<std::string>& args) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        auto cow = CowProcess::Start(args);
        auto first = cow->WaitFor(IsTick, kStateDeadline);
        if (!first) {
            ADD_FAILURE() << "no tick from the cow:\n" << cow->Stderr();
            return nullptr;
        }
        const program_test::Frame frame = program_test::FrameOf(*first);
        const long long left = first->Int("x") - frame.anchorX;
        if (left >= window.x && left + frame.width <= window.x + window.width) return cow;
        cow->Signal(SIGTERM);
        cow->WaitExit(kStateDeadline);
    }
    ADD_FAILURE() << "no cow dropped in above the window";
    return nullptr;
}

}  // namespace native_window_checks
