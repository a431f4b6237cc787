// The main form's stored place and size. The first frame resizes the form
// and the drop moves it at once, so these matter only until then; tests that
// build a mate by hand start from them too.
#pragma once

#include <cstdint>

#include "desktop/deferred_geometry_form.h"

namespace quorvel {

struct FormBounds {
    std::int32_t left, top, width, height;
};

inline constexpr FormBounds kMainFormBounds{356, 206, desktop::kNewFormWidth, desktop::kNewFormHeight};

}  // namespace quorvel
