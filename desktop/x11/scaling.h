// Enlarging the cow's pictures and shapes by the X11 layer's integer scale:
// every pixel becomes a square of scale x scale pixels (nearest neighbour),
// so the pixel art stays crisp.
#pragma once

#include "desktop/bitmap.h"
#include "desktop/region.h"

namespace desktop::x11 {

Bitmap ScaledBitmap(const Bitmap& bitmap, int scale);
Region ScaledRegion(const Region& region, int scale);

}  // namespace desktop::x11
