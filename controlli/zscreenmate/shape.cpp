// Window shape from a bitmap: every pixel outside a colour range.
#include <algorithm>

#include "controlli/zscreenmate/ZZoveziVavi.h"

namespace zscreenmate {

namespace {

struct ChannelRange {
    std::uint8_t low;
    std::uint8_t high;
    bool Holds(std::uint8_t v) const { return v >= low && v <= high; }
};

// From low up to low + width, the sum taken without wrapping.
ChannelRange MakeRange(std::uint8_t low, std::uint8_t width) {
    const int sum = std::min(255, int(low) + int(width));
    return {low, MinByte(255, std::uint8_t(sum))};
}

}  // namespace

std::uint8_t MinByte(std::uint8_t A, std::uint8_t B) { return B <= A ? B : A; }

desktop::Region BuildShapeRegion(const desktop::Bitmap& Bitmap, TColor KeyColor, TColor Tolerance) {
    const TColor key = desktop::ColorToRGB(KeyColor);
    const TColor tolerance = desktop::ColorToRGB(Tolerance);
    const ChannelRange red = MakeRange(desktop::GetRValue(key), desktop::GetRValue(tolerance));
    const ChannelRange green = MakeRange(desktop::GetGValue(key), desktop::GetGValue(tolerance));
    const ChannelRange blue = MakeRange(desktop::GetBValue(key), desktop::GetBValue(tolerance));
    auto outside = [&](TColor c) {
        return !(red.Holds(desktop::GetRValue(c)) && green.Holds(desktop::GetGValue(c)) &&
                 blue.Holds(desktop::GetBValue(c)));
    };

    desktop::Region region;
    const std::int32_t w = Bitmap.Width();
    for (std::int32_t y = 0; y < Bitmap.Height(); ++y) {
        std::int32_t x = 0;
        while (x < w) {
            const std::int32_t x0 = x;
            while (x < w && outside(Bitmap.Pixel(x, y))) ++x;
            if (x > x0) region.rects.push_back({x0, y, x, y + 1});
            ++x;  // steps over the inside pixel that ended the run
        }
    }
    return region;
}

}  // namespace zscreenmate
