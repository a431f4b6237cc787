// Keeping the libraries the program loads from starting a session bus of
// their own, which would outlive the program.
#pragma once

namespace desktop::x11 {

// To be called before any other thread runs: it may set an environment
// variable.
void PreventSessionBusAutolaunch();

}  // namespace desktop::x11
