#include "desktop/bitmap.h"

#include <algorithm>
#include <string>

#include "desktop/errors.h"

namespace desktop {

Bitmap::Bitmap(std::int32_t width, std::int32_t height, TColor fill) {
    if (width < 0 || height < 0)
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is negative");
    if (std::int64_t(width) * std::int64_t(height) > kMaxPixels)
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is too large");
    width_ = width;
    height_ = height;
    pixels_.assign(std::size_t(width) * std::size_t(height), fill);
}

void Bitmap::MirrorLeftRight() {
    for (std::int32_t y = 0; y < height_; ++y) {
        auto row = pixels_.begin() + std::ptrdiff_t(Index(0, y));
        std::reverse(row, row + width_);
    }
}

void Bitmap::MakeMask(TColor transparent) {
    for (TColor& c : pixels_) c = (c == transparent) ? clWhite : clBlack;
}

void Bitmap::Release() {
    width_ = 0;
    height_ = 0;
    pixels_.clear();
    pixels_.shrink_to_fit();
}

}  // namespace desktop
