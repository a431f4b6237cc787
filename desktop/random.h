// The pseudo-random generator behind Randomize and Random.
#pragma once

#include <cstdint>

namespace desktop {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Re-seeds from the clock.
    virtual void Randomize() = 0;
    // Uniform over 0 to n-1; 0 for n <= 0.
    virtual std::int32_t Random(std::int32_t n) = 0;
};

}  // namespace desktop
