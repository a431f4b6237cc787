// Trace lines: what the cow does, one line per animation step, as
// key=value pairs separated by blanks.
#pragma once

#include <cstdint>
#include <string>

#include "controlli/zscreenmate/ZZoveziVavi.h"

namespace quorvel {

// tick=N ms=T step= frame= x= y= place= mirrored= interval= speed= repeat=
std::string TickTraceLine(const zscreenmate::TZZoveziVavi& mate, std::int64_t tick, std::int64_t ms);

// message=N hwnd= wparam= lparam= handled= mirrored= step=
std::string MessageTraceLine(const zscreenmate::TZZoveziVavi& mate, const desktop::TMsg& msg, bool handled,
                             std::int64_t ms);

}  // namespace quorvel
