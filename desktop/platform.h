// Everything a platform gives the program, in one place. Each platform
// (desktop/x11, desktop/win32) has one implementation; the shared start-up in
// app/run_cow.h runs the cow on any of them, and the in-memory desktop
// (desktop/sim) implements the same pieces for the tests.
//
// Opening a platform is the one platform-specific step: each entry point
// opens its own (X11Platform::Open, Win32Platform::Open) and hands it to
// RunCow.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "desktop/application.h"
#include "desktop/host_desktop.h"
#include "desktop/main_form.h"
#include "desktop/random.h"
#include "desktop/sound.h"
#include "desktop/window_probe.h"

namespace desktop {

class Platform : public Application, public HostDesktop {
public:
    // The pseudo-random generator behind Randomize and Random.
    virtual RandomSource& Random() = 0;
    // Asynchronous playback of the moo.
    virtual SoundPlayer& Sound() = 0;
    // What the engine may learn about the other windows of the desktop.
    virtual WindowProbe& Probe() = 0;

    // The cow's window: borderless, shaped by the engine, titled caption.
    // icon: width, height, then width x height ARGB pixels, rows from the
    // top; a platform whose program carries its icon as a resource may
    // ignore it.
    virtual std::unique_ptr<MainForm> CreateMainForm(const std::string& caption,
                                                     std::span<const std::uint32_t> icon) = 0;

    // Shows the main form and runs the application's loop until the form has
    // closed or Quit is called. Only this loop hands queued messages to the
    // hook. Returns true when it ended through Quit (or a signal).
    virtual bool Run(MainForm& mainForm) = 0;

    // Ends the application's loop, and every nested loop inside it, at once
    // and without asking any form.
    virtual void Quit() = 0;
};

}  // namespace desktop
