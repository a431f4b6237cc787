// The two window messages one mate posts to another when they meet: the
// number says which way the receiver faces. Any program may post them, on
// every platform, so they are fixed here once for the engine and the
// platforms that carry them.
#pragma once

#include <cstdint>

namespace desktop {

inline constexpr std::uint32_t kMeetMessageMirrored = 1424;    // the receiver faces left
inline constexpr std::uint32_t kMeetMessageUnmirrored = 1425;  // the receiver faces right

}  // namespace desktop
