/*
 * Builds and edits pixel blocks that several bitmaps may share. The editing methods return early
 * when there are no pixels, then write through OwnPixels, so other holders keep their picture
 * unchanged.
 */
#include "desktop/bitmap.h"

#include <algorithm>
#include <string>

#include "desktop/errors.h"

namespace desktop {

Bitmap::Bitmap(std::int32_t width, std::int32_t height, TColor fill) {
    if (width < 0 || height < 0)
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is negative");
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the check.
    if (std::int64_t(width) * std::int64_t(height) > kMaxPixels)
        throw EInvalidGraphic("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is too large");
    width_ = width;
    height_ = height;
    if (width > 0 && height > 0)
        pixels_ = std::make_shared<std::vector<TColor>>(std::size_t(width) * std::size_t(height), fill);
}

const std::vector<TColor>& Bitmap::Pixels() const {
    static const std::vector<TColor> kNone;
    return pixels_ ? *pixels_ : kNone;
}

// Callers must rule out an empty bitmap first: its pixels_ is null, so there is nothing to
// dereference.
std::vector<TColor>& Bitmap::OwnPixels() {
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<TColor>>(*pixels_);
    return *pixels_;
}

void Bitmap::MirrorLeftRight() {
    if (Empty()) return;
    std::vector<TColor>& pixels = OwnPixels();
    for (std::int32_t y = 0; y < height_; ++y) {
        auto row = pixels.begin() + std::ptrdiff_t(Index(0, y));
        std::reverse(row, row + width_);
    }
}

void Bitmap::MakeMask(TColor transparent) {
    if (Empty()) return;
    // The range expression is evaluated once, so sharing is checked once, not per pixel.
    for (TColor& c : OwnPixels()) c = (c == transparent) ? clWhite : clBlack;
}

void Bitmap::Release() {
    width_ = 0;
    height_ = 0;
    pixels_.reset();
}

}  // namespace desktop
