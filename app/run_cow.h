// The start-up every platform shares: build the resources, the engine's
// desktop, the main form and TForm1 in that order, wire the trace, show the
// first frame and run the loop. Each platform's entry point opens its
// platform and calls RunCow.
#pragma once

#include <chrono>

#include "app/options.h"
#include "desktop/platform.h"
#include "desktop/resources.h"

namespace quorvel {

// Runs the cow until its window has closed or the platform quits; returns
// the program's exit status. `start` is when the program started, the zero
// of the trace's milliseconds.
int RunCow(desktop::Platform& platform, const Options& options, std::chrono::steady_clock::time_point start);

// The same with the frames and the moo taken from `resources` instead of the
// ones built into the program (a Windows program's own resources).
int RunCow(desktop::Platform& platform, const Options& options, std::chrono::steady_clock::time_point start,
           const desktop::Resources& resources);

}  // namespace quorvel
