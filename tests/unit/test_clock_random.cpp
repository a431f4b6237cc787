#include "desktop/clock_random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using desktop::ClockRandom;
using desktop::SplitMix64;

namespace {

std::vector<std::int32_t> Draws(ClockRandom& random, std::int32_t n, int count) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(random.Random(n));
    return out;
}

}  // namespace

// The published SplitMix64 sequence from seed 0: a wrong constant or shift
// gives other numbers (and, often, a poorer spread) without any other sign.
TEST(SplitMix64, GivesThePublishedSequence) {
    SplitMix64 engine(0);
    EXPECT_EQ(engine(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(engine(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(engine(), 0x06C45D188009454Full);
    engine.seed(0);
    EXPECT_EQ(engine(), 0xE220A8397B1DCDAFull);
}

TEST(ClockRandom, StaysInRangeAndGivesZeroForNoChoice) {
    ClockRandom random;
    for (std::int32_t n : {1, 2, 7, 1000, std::numeric_limits<std::int32_t>::max()}) {
        for (std::int32_t value : Draws(random, n, 2000)) {
            ASSERT_GE(value, 0) << "n=" << n;
            ASSERT_LT(value, n) << "n=" << n;
        }
    }
    for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()}) EXPECT_EQ(random.Random(n), 0);
}

// Each of six outcomes of 60,000 draws lands within 5 % of its share:
// ten standard deviations, so a fair generator never fails it, while a
// generator stuck on few values or skewed towards low ones does.
TEST(ClockRandom, SpreadsEvenly) {
    ClockRandom random;
    std::array<int, 6> counts{};
    for (int i = 0; i < 60000; ++i) {
        // Re-seeded now and then, as the engine does at every tick.
        if (i % 100 == 0) random.Randomize();
        ++counts[std::size_t(random.Random(6))];
    }
    for (int count : counts) {
        EXPECT_GT(count, 9500);
        EXPECT_LT(count, 10500);
    }
}

TEST(ClockRandom, RandomizeStartsAnotherSequence) {
    ClockRandom random;
    const std::vector<std::int32_t> first = Draws(random, 1 << 30, 4);
    std::vector<std::int32_t> later;
    // The clock moves on between the two seeds; a few tries allow for a
    // coarse clock.
    for (int attempt = 0; attempt < 1000 && (later.empty() || later == first); ++attempt) {
        random.Randomize();
        later = Draws(random, 1 << 30, 4);
    }
    EXPECT_NE(later, first);
}
