// 32-bit sums and products of outside numbers (script moves, window sizes)
// that stop at the ends of the range instead of overflowing.
#pragma once

#include <cstdint>
#include <limits>

namespace zscreenmate {

constexpr std::int32_t ClampToInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

constexpr std::int32_t SatAdd(std::int32_t a, std::int32_t b) { return ClampToInt32(std::int64_t(a) + b); }
constexpr std::int32_t SatSub(std::int32_t a, std::int32_t b) { return ClampToInt32(std::int64_t(a) - b); }
constexpr std::int32_t SatMul(std::int32_t a, std::int32_t b) { return ClampToInt32(std::int64_t(a) * b); }

}  // namespace zscreenmate
