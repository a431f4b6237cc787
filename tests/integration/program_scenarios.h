// The scenarios the X11 program and the Windows program (under Wine) share:
// each written once in program_scenarios.cpp over a program under test,
// which knows how to start its cow, open other programs' windows, drag the
// cow and choose its menu items. Each program's test file implements the
// interface and instantiates the suites for its program (the numbers it
// differs in are carried in ProgramNumbers).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/program_runner.h"
#include "tests/integration/program_test_support.h"

namespace program_scenarios {

using program_test::Point;

// Windows of another program, which the cow walks on; closed when the
// object goes.
class OtherWindows {
public:
    virtual ~OtherWindows() = default;
    // Opens the window `name` at `at`; the rectangle whose top row carries
    // the cow, nullopt when it did not open.
    virtual std::optional<WindowRect> Open(const std::string& name, const WindowRect& at) = 0;
    virtual bool Close(const std::string& name) = 0;
};

// The cow's menu items, in the menu's order.
enum class MenuItem { Faster, Slower, Close };

// Where one program's scenarios differ in a number; each value says why
// where it is set.
struct ProgramNumbers {
    int landingSpeed = 3;            // the cow's speed while a window opens under its fall
    int dragSpeed = 2;               // the cow's speed in the drag scenario
    int dropTolerance = 0;           // how far from the drop point the cow may go on
    std::chrono::milliseconds walkOffDeadline = kStateDeadline;  // for walking off the ledge
    int closeSpeed = 10;             // the cow's speed in the closing scenarios
};

// The real program as the shared scenarios drive it.
class ProgramUnderTest {
public:
    ProgramUnderTest(std::string name, const ProgramNumbers& numbers) : name_(std::move(name)), numbers_(numbers) {}
    virtual ~ProgramUnderTest() = default;
    const std::string& Name() const { return name_; }
    const ProgramNumbers& Numbers() const { return numbers_; }

    // The cow started with --trace and `args`.
    std::unique_ptr<CowProcess> StartCow(std::vector<std::string> args) {
        args.insert(args.begin(), "--trace");
        return Start(args);
    }
    // The cow's X window, waiting for it; 0 if none comes.
    virtual unsigned long CowWindow(CowProcess& cow) = 0;
    // Another program that opens windows, ready to answer at once.
    virtual std::unique_ptr<OtherWindows> StartOtherWindows() = 0;

    // Drags the cow, resting on the bottom of the screen since `bottom`,
    // with the left button until its feet stand at `feet`, and releases it.
    // `goesOn` gets the index of the first trace line from which every step
    // must go on from the drop point.
    virtual ::testing::AssertionResult DragFeetTo(CowProcess& cow, unsigned long window, const TraceLine& bottom,
                                                  Point feet, std::size_t& goesOn) = 0;
    // A point on the cow's body as it stands now; nullopt if none is found.
    virtual std::optional<Point> PointOnCow(CowProcess& cow, unsigned long window) = 0;
    // Opens the cow's menu with a right click on the cow and chooses `item`.
    virtual ::testing::AssertionResult ChooseMenuItem(program_test::TestDisplay& display, CowProcess& cow,
                                                      unsigned long window, MenuItem item) = 0;

    // Asks the cow to close as another program would (the window manager's
    // close request, WM_CLOSE).
    virtual ::testing::AssertionResult RequestClose(program_test::TestDisplay& display, unsigned long window) = 0;
    // The information box `box` centred on the screen, as far as this
    // program's X window shows it.
    virtual ::testing::AssertionResult InfoBoxCentred(unsigned long box) = 0;
    // The information box's picture file (a DIB).
    virtual std::string InfoPictureDib() const = 0;
    // Escape pressed in the information box.
    virtual bool PressEscapeIn(unsigned long box) = 0;

protected:
    // The program started with `args`.
    virtual std::unique_ptr<CowProcess> Start(const std::vector<std::string>& args) = 0;

private:
    std::string name_;
    ProgramNumbers numbers_;
};

// Names an instantiation after its program.
std::string ProgramName(const ::testing::TestParamInfo<ProgramUnderTest*>& info);

// --- the speed menu's cases ---------------------------------------------------

struct SpeedCase {
    int start;
    std::vector<std::pair<MenuItem, int>> commands;  // item, factor after it
};
// From the default speed down to the fastest and up again.
SpeedCase SpeedFromDefault();
// Near the slowest: not past it.
SpeedCase SpeedNearSlowest();

struct SpeedMenuCase {
    ProgramUnderTest* program;
    SpeedCase speeds;
};
std::string SpeedMenuName(const ::testing::TestParamInfo<SpeedMenuCase>& info);

// --- the closing cases ----------------------------------------------------------

enum class CloseBy { Menu, Request };
enum class DismissBy { OkButton, CloseBox, EscapeKey };

struct CloseCase {
    ProgramUnderTest* program;
    CloseBy closeBy;
    DismissBy dismissBy;
};
std::string CloseName(const ::testing::TestParamInfo<CloseCase>& info);

// Every way of closing with every way of dismissing the box.
std::vector<CloseCase> EveryCloseCase(ProgramUnderTest* program);

// --- the suites (instantiated by each program's test file) ------------------------

class ProgramScenario : public ::testing::TestWithParam<ProgramUnderTest*> {
protected:
    ProgramUnderTest& Program() const { return *GetParam(); }
};

class ProgramSpeedMenu : public ::testing::TestWithParam<SpeedMenuCase> {};
class ProgramClosing : public ::testing::TestWithParam<CloseCase> {};

}  // namespace program_scenarios
