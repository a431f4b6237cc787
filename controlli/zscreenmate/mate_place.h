// The place codes of a mate: where it is after a step. The numbers are part
// of the program's outside face (the trace prints them), so they are fixed.
#pragma once

#include <cstdint>

namespace zscreenmate {

// Where the mate is.
enum TZMatePlace : std::uint8_t {
    mpNone = 0,
    mpFalling = 3,
    mpOnSurface = 4,
    mpBlockedRight = 5,
    mpBlockedLeft = 6,
    mpOffLeft = 9,    // never stored: the mate drops in again at once
    mpOffRight = 10,  // likewise
    mpAtEdge = 13,
};

// The whole range 8 to 10 counts as off the screen, although only 9 and 10
// are ever produced.
constexpr bool IsOffScreen(TZMatePlace place) { return place >= 8 && place <= mpOffRight; }

}  // namespace zscreenmate
