/*
 * Enlarges bitmaps and regions by the same whole factor, so a scaled shape still fits its scaled
 * picture; a factor of 1 or less returns the input unchanged.
 */
#include "desktop/x11/scaling.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace desktop::x11 {

Bitmap ScaledBitmap(const Bitmap& bitmap, int scale) {
    if (scale <= 1) return bitmap;
    Bitmap scaled(bitmap.Width() * scale, bitmap.Height() * scale);
    // Walks the target's pixels, so none stays unset: at scale 3, columns 3 to 5 all read source
    // column 1.
    for (std::int32_t y = 0; y < scaled.Height(); ++y)
        for (std::int32_t x = 0; x < scaled.Width(); ++x)
            scaled.SetPixel(x, y, bitmap.Pixel(x / scale, y / scale));
    return scaled;
}

Region ScaledRegion(const Region& region, int scale) {
    if (scale <= 1) return region;
    // Multiplies in 64 bits, so an edge too large for 32 stops at the limit instead of
    // overflowing.
    auto times = [scale](std::int32_t v) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) * scale,
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    Region scaled = region;
    for (TRect& r : scaled.rects) r = TRect{times(r.Left), times(r.Top), times(r.Right), times(r.Bottom)};
    return scaled;
}

}  // namespace desktop::x11
