// Randomize and Random over SplitMix64, a generator whose whole state is one
// 64-bit word. The engine re-seeds at every tick; the Mersenne Twister this
// replaced wrote its 2.5 KB of state each time, more than the rest of a
// cow's tick wrote to memory.
#pragma once

#include <cstdint>
#include <limits>

#include "desktop/random.h"

namespace desktop {

// A uniform random bit generator, as <random>'s distributions take it.
class SplitMix64 {
public:
    using result_type = std::uint64_t;
    explicit SplitMix64(std::uint64_t seed = 0) : state_(seed) {}
    void seed(std::uint64_t seed) { state_ = seed; }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

class ClockRandom : public RandomSource {
public:
    ClockRandom();
    void Randomize() override;
    std::int32_t Random(std::int32_t n) override;

private:
    SplitMix64 engine_;
};

}  // namespace desktop
