// How long a test waits for a state it expects: a window, a trace line, an
// answer of the fixture. Generous on purpose: on a fresh machine the first
// programs to start build caches (fonts) before they show anything, and a
// loaded machine slows every step. The deadline only turns a state that
// never comes into a failure, which then says what it waited for.
#pragma once

#include <chrono>

inline constexpr std::chrono::seconds kStateDeadline{120};

// For a state that the cow's random choices bring sooner or later: a walk
// off the screen's side, a meeting, a given action.
inline constexpr std::chrono::seconds kRandomWalkDeadline{2 * kStateDeadline};
