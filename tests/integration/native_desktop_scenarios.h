// The scenarios the KWin and the GNOME Shell tests share: the real program
// on a headless Wayland desktop, with a native window (weston-simple-shm)
// at a known place. Each written once in native_desktop_scenarios.cpp over
// a desktop session, which knows how to put the native window in place,
// minimise it, and stop the program's helper inside the desktop (KWin: the
// cow's script; GNOME Shell: its extension). Each desktop's test file
// implements the session and instantiates the suite for its desktop.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/program_runner.h"

namespace native_desktop {

// weston-simple-shm's window is 250 x 250; where the tests put it, in the
// desktop's layout pixels.
inline constexpr WindowRect kShelf{387, 300, 250, 250};

bool Landed(const TraceLine& line);  // on the shelf's top row

// weston-simple-shm's window, asked to be at a place; the program ends
// when the object goes.
class NativeShelf {
public:
    virtual ~NativeShelf() = default;
    // Waits until the window is where it was asked to be.
    virtual bool WaitPlaced() = 0;
    // Minimised as the user would; false when the desktop refused.
    virtual bool Minimise() = 0;
    void Close() {
        client_->Signal(SIGTERM);
        client_->WaitExit(kStateDeadline);
    }

protected:
    // Starts weston-simple-shm; a desktop that places windows by a script
    // of its own loads that first.
    void StartClient() { client_ = CowProcess::StartCommand({"/usr/bin/weston-simple-shm"}); }

private:
    std::unique_ptr<CowProcess> client_;
};

class DesktopSession {
public:
    explicit DesktopSession(std::string name) : name_(std::move(name)) {}
    virtual ~DesktopSession() = default;
    const std::string& Name() const { return name_; }

    // The native window, asked to be at `at`.
    virtual std::unique_ptr<NativeShelf> OpenShelf(const WindowRect& at) = 0;
    // What the desktop says of its windows, for failure messages.
    virtual std::string Describe() = 0;
    // How many of XWayland's root pixels make one of the layout's: the
    // cow's trace is in root pixels.
    virtual int RootPixelsPerLayoutPixel() = 0;
    // The program's helper inside the desktop stopped, as another client
    // may do it.
    virtual ::testing::AssertionResult StopHelper() = 0;
    // The helper running again after StopHelper, waiting for it.
    virtual ::testing::AssertionResult HelperBack() = 0;

private:
    std::string name_;
};

class NativeDesktop : public ::testing::TestWithParam<DesktopSession*> {
protected:
    DesktopSession& Session() const { return *GetParam(); }
    // The native window at kShelf; nullptr, the failure reported, when it
    // never comes there.
    std::unique_ptr<NativeShelf> PlacedShelf();
    // A cow started with `args` once it stands on the shelf; nullptr, the
    // failure reported, when none does.
    std::unique_ptr<CowProcess> CowOnShelf(const std::vector<std::string>& args);
};

std::string DesktopName(const ::testing::TestParamInfo<DesktopSession*>& info);

}  // namespace native_desktop
