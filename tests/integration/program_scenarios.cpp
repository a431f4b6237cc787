// The scenarios both programs must pass, written once (see
// program_scenarios.h): the cow on another program's window, dragged and
// dropped, its speed menu, and closing it through the information box.
#include "tests/integration/program_scenarios.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "tests/integration/info_picture_check.h"

namespace program_scenarios {

using namespace program_test;

std::string ProgramName(const ::testing::TestParamInfo<ProgramUnderTest*>& info) { return info.param->Name(); }

std::string SpeedMenuName(const ::testing::TestParamInfo<SpeedMenuCase>& info) {
    return info.param.program->Name() + "_from_" + std::to_string(info.param.speeds.start);
}

std::string CloseName(const ::testing::TestParamInfo<CloseCase>& info) {
    static const char* const kCloseBy[] = {"Menu", "Request"};
    static const char* const kDismissBy[] = {"OkButton", "CloseBox", "EscapeKey"};
    return info.param.program->Name() + "_" + kCloseBy[int(info.param.closeBy)] + "_" +
           kDismissBy[int(info.param.dismissBy)];
}

SpeedCase SpeedFromDefault() {
    using M = MenuItem;
    return {10, {{M::Faster, 6}, {M::Faster, 2}, {M::Faster, 2}, {M::Slower, 6}, {M::Slower, 10}, {M::Slower, 14}}};
}

SpeedCase SpeedNearSlowest() { return {94, {{MenuItem::Slower, 98}, {MenuItem::Slower, 98}, {MenuItem::Faster, 94}}}; }

std::vector<CloseCase> EveryCloseCase(ProgramUnderTest* program) {
    std::vector<CloseCase> cases;
    for (CloseBy closeBy : {CloseBy::Menu, CloseBy::Request})
        for (DismissBy dismissBy : {DismissBy::OkButton, DismissBy::CloseBox, DismissBy::EscapeKey})
            cases.push_back({program, closeBy, dismissBy});
    return cases;
}

namespace {

bool IsPlace(const TraceLine& line, int place) { return line.IsTick() && line.Int("place") == place; }

void WaitAtBottom(ProgramUnderTest& program, CowProcess& cow, std::optional<TraceLine>& bottom,
                  unsigned long& window) {
    program_test::WaitAtBottom(cow, bottom, window, [&] { return program.CowWindow(cow); });
}

}  // namespace

// --- on another program's window ------------------------------------------------

TEST_P(ProgramScenario, LandsOnAnotherProgramsWindowWalksTurnsAndFallsWhenItCloses) {
    constexpr int kShelfTop = 380;
    auto windows = Program().StartOtherWindows();
    auto cow = Program().StartCow({"--no-sound", "--speed", std::to_string(Program().Numbers().landingSpeed)});
    auto first = cow->WaitFor(IsTick, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    const int x0 = int(first->Int("x"));
    ASSERT_LT(first->Int("y"), 100) << "the cow fell too far before the shelf could open";
    // A narrow window under the falling cow, both feet on it.
    const std::optional<WindowRect> shelf = windows->Open("shelf", {x0 - 70, kShelfTop, 140, 120});
    ASSERT_TRUE(shelf) << "the shelf did not open";
    const int top = shelf->y;

    auto landed = cow->WaitFor([](const TraceLine& l) { return IsPlace(l, zscreenmate::mpOnSurface); },
                               kStateDeadline);
    ASSERT_TRUE(landed) << cow->Stderr();
    EXPECT_EQ(landed->Int("y"), top);
    EXPECT_EQ(landed->Int("x"), x0);

    // Walks to an end of the window and turns there.
    auto edge = cow->WaitFor([](const TraceLine& l) { return IsPlace(l, zscreenmate::mpAtEdge); }, kStateDeadline);
    ASSERT_TRUE(edge) << "never reached the end of the window";
    auto turned = cow->WaitFor(
        [&](const TraceLine& l) {
            return l.IsTick() && l.Int("tick") > edge->Int("tick") && l.Int("mirrored") != edge->Int("mirrored");
        },
        kStateDeadline);
    ASSERT_TRUE(turned);
    // The turn stands still at the end and flips the cow at its last step.
    for (const auto& tick : TicksOf(cow->Lines()))
        if (tick.Int("tick") >= edge->Int("tick") && tick.Int("tick") < turned->Int("tick")) {
            EXPECT_EQ(tick.Int("x"), edge->Int("x")) << "tick " << tick.Int("tick");
            EXPECT_EQ(tick.Int("place"), zscreenmate::mpAtEdge) << "tick " << tick.Int("tick");
        }
    EXPECT_NE(edge->Int("x"), x0) << "reached an end without walking";

    // While the window carries it the cow stays on its top row.
    const std::size_t beforeClose = cow->LineCount();
    for (const auto& tick : TicksOf(cow->Lines()))
        if (tick.Int("tick") >= landed->Int("tick")) {
            EXPECT_EQ(tick.Int("y"), top) << "tick " << tick.Int("tick");
            EXPECT_GE(tick.Int("x"), shelf->x);
            EXPECT_LT(tick.Int("x"), shelf->x + shelf->width);
        }

    ASSERT_TRUE(windows->Close("shelf"));
    auto falling = cow->WaitForFrom(
        beforeClose, [](const TraceLine& l) { return IsPlace(l, zscreenmate::mpFalling); }, kStateDeadline);
    ASSERT_TRUE(falling) << "the cow did not fall when its window closed";
    auto bottom = cow->WaitForFrom(beforeClose, AtBottom, kStateDeadline);
    ASSERT_TRUE(bottom);
    EXPECT_GT(bottom->Int("tick"), falling->Int("tick"));
}

// --- dragged and dropped ----------------------------------------------------------

TEST_P(ProgramScenario, DragDropsCowWhereReleasedAndItWalksOffScreenToStartAgain) {
    const ProgramNumbers numbers = Program().Numbers();
    auto windows = Program().StartOtherWindows();
    // A ledge reaching past the right side of the screen: walking right on it
    // the cow leaves the screen instead of turning at an end.
    const std::optional<WindowRect> ledge = windows->Open("ledge", {760, 450, 520, 100});
    ASSERT_TRUE(ledge) << "the ledge did not open";
    ASSERT_GT(ledge->x + ledge->width, kScreenWidth);
    auto cow = Program().StartCow({"--no-sound", "--speed", std::to_string(numbers.dragSpeed)});
    std::optional<TraceLine> bottom;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(WaitAtBottom(Program(), *cow, bottom, window));

    // Dropped with its feet at (960, 300), the whole window inside the
    // screen: a cow partly past the side does not start falling.
    std::size_t goesOn = 0;
    ASSERT_TRUE(Program().DragFeetTo(*cow, window, *bottom, {960, 300}, goesOn));

    // It goes on from the drop point: falls from there onto the ledge.
    auto resumed = cow->WaitForFrom(
        goesOn, [](const TraceLine& l) { return l.IsTick() && l.Int("y") < 400; }, kStateDeadline);
    ASSERT_TRUE(resumed) << "the cow did not go on from where it was dropped";
    EXPECT_NEAR(double(resumed->Int("x")), 960, numbers.dropTolerance) << "not where it was dropped";
    EXPECT_GE(resumed->Int("y"), 300);
    EXPECT_EQ(resumed->Int("place"), zscreenmate::mpFalling);
    auto onLedge = cow->WaitFor(
        [&](const TraceLine& l) {
            return IsPlace(l, zscreenmate::mpOnSurface) && l.Int("tick") > resumed->Int("tick");
        },
        kStateDeadline);
    ASSERT_TRUE(onLedge);
    EXPECT_EQ(onLedge->Int("y"), ledge->y);

    // Sooner or later it walks off at the right and drops in from the top.
    auto respawned = cow->WaitFor(
        [&](const TraceLine& l) { return l.IsTick() && l.Int("tick") > onLedge->Int("tick") && l.Int("y") <= 2; },
        numbers.walkOffDeadline);
    ASSERT_TRUE(respawned) << "the cow never left the screen (" << cow->HowItEnded() << ")";
    EXPECT_EQ(respawned->Int("place"), zscreenmate::mpFalling);
    EXPECT_GE(respawned->Int("x"), kScreenWidth / 4);
    EXPECT_LT(respawned->Int("x"), kScreenWidth / 4 + kScreenWidth / 2);
    const auto ticks = TicksOf(cow->Lines());
    auto at = std::find_if(ticks.begin(), ticks.end(),
                           [&](const TraceLine& l) { return l.Int("tick") == respawned->Int("tick"); });
    ASSERT_NE(at, ticks.begin());
    const auto& last = *std::prev(at);
    EXPECT_EQ(last.Int("y"), ledge->y);
    EXPECT_GT(last.Int("x"), kScreenWidth - 40) << "the last step before the new start was not at the right side";
}

// --- the speed menu -----------------------------------------------------------------

TEST_P(ProgramSpeedMenu, FasterAndSlowerStepByFourWithinTwoAndNinetyEight) {
    ProgramUnderTest& program = *GetParam().program;
    const SpeedCase& speeds = GetParam().speeds;
    TestDisplay display;
    auto cow = program.StartCow({"--no-sound", "--speed", std::to_string(speeds.start)});
    auto first = cow->WaitFor(IsTick, kStateDeadline);
    ASSERT_TRUE(first) << cow->Stderr();
    EXPECT_EQ(first->Int("speed"), speeds.start);
    const unsigned long window = program.CowWindow(*cow);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    for (const auto& [item, factor] : speeds.commands) {
        SCOPED_TRACE(std::string(item == MenuItem::Faster ? "faster" : "slower") + " -> " + std::to_string(factor));
        ASSERT_TRUE(program.ChooseMenuItem(display, *cow, window, item));
        auto next = cow->WaitForFrom(cow->LineCount(), IsTick, kStateDeadline);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Int("speed"), factor);
    }
}

// Once a speed command has set the hint, the pointer resting on the cow
// shows it as a tooltip beside the pointer, and the tooltip goes when the
// pointer leaves. When the cow steps away from under the pointer before the
// tooltip's delay has passed, it is pointed at again.
TEST_P(ProgramScenario, ASpeedCommandsHintShowsAsATooltipWhileThePointerRestsOnTheCow) {
    ProgramUnderTest& program = *GetParam();
    TestDisplay display;
    auto cow = program.StartCow({"--no-sound", "--speed", "10"});
    std::optional<TraceLine> bottom;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(WaitAtBottom(program, *cow, bottom, window));
    ASSERT_TRUE(program.ChooseMenuItem(display, *cow, window, MenuItem::Slower));
    auto slower = cow->WaitForFrom(cow->LineCount(), IsTick, kStateDeadline);
    ASSERT_TRUE(slower);
    ASSERT_EQ(slower->Int("speed"), 14);

    const auto before = display.ShownPopups(window);
    Window tooltip = 0;
    std::optional<Point> pointer;
    for (int attempt = 0; attempt < 20 && tooltip == 0; ++attempt) {
        Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));
        pointer = program.PointOnCow(*cow, window);
        ASSERT_TRUE(pointer) << "found no point on the cow";
        ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(pointer->first) + " " +
                            std::to_string(pointer->second)));
        // Until the tooltip shows or the cow's window no longer lies under
        // the pointer.
        Eventually(
            [&] {
                for (Window w : display.ShownPopups(window))
                    if (!before.count(w)) tooltip = w;
                return tooltip != 0 || !display.PointerOn(window);
            },
            kStateDeadline);
    }
    ASSERT_NE(tooltip, 0u) << "no tooltip showed while the pointer rested on the cow";
    const auto shown = RootGeometry(tooltip);
    ASSERT_TRUE(shown) << "the tooltip went at once";
    SCOPED_TRACE("pointer at " + std::to_string(pointer->first) + "," + std::to_string(pointer->second) +
                 "; tooltip at " + std::to_string(shown->x) + "," + std::to_string(shown->y) + ", " +
                 std::to_string(shown->width) + " x " + std::to_string(shown->height));
    // One line of text ("Velocità x 9.5"), not a menu, beside the pointer.
    EXPECT_LT(shown->height, 40);
    EXPECT_GT(shown->width, 40);
    EXPECT_LT(shown->width, 250);
    EXPECT_LT(std::abs(shown->x - pointer->first), 100);
    EXPECT_LT(std::abs(shown->y - pointer->second), 100);

    Xdotool("mousemove --sync 0 " + std::to_string(kScreenHeight / 2));
    EXPECT_TRUE(Eventually([&] { return !display.Viewable(tooltip); }, kStateDeadline))
        << "the tooltip stayed after the pointer left the cow";
}

// --- closing ------------------------------------------------------------------------

TEST_P(ProgramClosing, ShowsTheCentredInformationBoxThenEndsWithStatusZero) {
    const CloseCase& c = GetParam();
    ProgramUnderTest& program = *c.program;
    TestDisplay display;
    auto cow = program.StartCow({"--no-sound", "--speed", std::to_string(program.Numbers().closeSpeed)});
    std::optional<TraceLine> bottom;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(WaitAtBottom(program, *cow, bottom, window));

    if (c.closeBy == CloseBy::Menu)
        ASSERT_TRUE(program.ChooseMenuItem(display, *cow, window, MenuItem::Close));
    else
        ASSERT_TRUE(program.RequestClose(display, window));

    const unsigned long box = FindWindowByTitle("Zezurozadez", kStateDeadline);
    ASSERT_NE(box, 0u) << "no information box\n" << cow->Stderr();
    EXPECT_TRUE(Eventually([&] { return !display.Viewable(window); }, kStateDeadline)) << "the cow is still shown";
    EXPECT_TRUE(cow->Running());
    auto inner = RootGeometry(box);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->width, 293);
    EXPECT_EQ(inner->height, 191);
    EXPECT_TRUE(program.InfoBoxCentred(box));
    // Its picture drawn transparent on its white, pixel for pixel (the
    // meadow's green among them).
    const std::string dib = program.InfoPictureDib();
    ASSERT_FALSE(dib.empty()) << "no file of the information box's picture is known";
    ::testing::AssertionResult picture = ::testing::AssertionFailure();
    Eventually([&] { return bool(picture = info_picture::ShowsPicture(display.get(), box, dib)); }, kStateDeadline);
    EXPECT_TRUE(picture);

    inner = RootGeometry(box);
    ASSERT_TRUE(inner);
    if (c.dismissBy == DismissBy::OkButton)
        ASSERT_TRUE(Click({inner->x + 112 + 37, inner->y + 160 + 12}, 1));  // OK, at its place in the box
    else if (c.dismissBy == DismissBy::EscapeKey)
        ASSERT_TRUE(program.PressEscapeIn(box));
    else
        display.SendDeleteWindow(box);
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr();
}

}  // namespace program_scenarios
