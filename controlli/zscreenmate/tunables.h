// The numbers that shape how a mate behaves, named once (the habit of dwm's
// config.def.h): the engine, the host's menu, the command line and its help
// text all read them from here.
#pragma once

#include <cstdint>

namespace zscreenmate {

// A step with a loop-back jumps back unless Random(kLoopBackDraws) falls
// below kLoopBackMisses: 17 times in 20. A falling mate always loops.
inline constexpr std::int32_t kLoopBackDraws = 20;
inline constexpr std::int32_t kLoopBackMisses = 3;

// The bottom of the screen carries the mate this many pixels above the
// screen's height: the ground line of the lowest place it can stand.
inline constexpr std::int32_t kFloorOffset = 2;

// With FAccelerateFall a fall speeds up by the script's DY once every this
// many loop-backs (the DY grows to DY * (repeats / 2 + 1)), up to the
// form's height.
inline constexpr std::int32_t kFallAccelerationLoops = 2;

// The speed factor: milliseconds per unit of a step's interval. Smaller is
// faster; values outside the range are refused.
inline constexpr std::int32_t kSpeedFactorFastest = 1;
inline constexpr std::int32_t kSpeedFactorSlowest = 100;
inline constexpr std::int32_t kSpeedFactorDefault = 10;
// What one "faster" or "slower" menu command takes off or adds.
inline constexpr std::int32_t kSpeedFactorMenuStep = 4;

}  // namespace zscreenmate
