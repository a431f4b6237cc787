/*
 * Draws bounded random integers from an engine seeded with the system clock's nanoseconds.
 */
#include "desktop/clock_random.h"

#include <chrono>
#include <random>

namespace desktop {

ClockRandom::ClockRandom() { Randomize(); }

void ClockRandom::Randomize() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    engine_.seed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

std::int32_t ClockRandom::Random(std::int32_t n) {
    // The distribution needs n - 1 >= 0; n = 1 gives 0.
    if (n <= 0) return 0;
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(engine_);
}

}  // namespace desktop
