// Randomize and Random over the standard Mersenne Twister.
#pragma once

#include <random>

#include "desktop/random.h"

namespace desktop {

class ClockRandom : public RandomSource {
public:
    ClockRandom();
    void Randomize() override;
    std::int32_t Random(std::int32_t n) override;

private:
    std::mt19937 engine_;
};

}  // namespace desktop
