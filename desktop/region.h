// A window shape: the union of rectangles, in the window's own pixels.
#pragma once

#include <vector>

#include "desktop/types.h"

namespace desktop {

struct Region {
    std::vector<TRect> rects;

    bool Empty() const { return rects.empty(); }
    bool Contains(std::int32_t x, std::int32_t y) const {
        for (const TRect& r : rects)
            if (r.Contains(x, y)) return true;
        return false;
    }
    friend bool operator==(const Region&, const Region&) = default;
};

}  // namespace desktop
