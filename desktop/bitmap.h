// A bitmap held in memory as 32-bit colours, whatever it was loaded from.
// Copies share their pixels until one of them is changed: a frame handed
// from cache to window at every step is not copied, and whoever keeps a
// copy can tell it is the same picture without comparing pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "desktop/types.h"

namespace desktop {

class Bitmap {
public:
    Bitmap() = default;
    // Throws EInvalidGraphic when width or height is negative or the image
    // would be unreasonably large (see kMaxPixels).
    Bitmap(std::int32_t width, std::int32_t height, TColor fill = clBlack);

    // Largest image accepted: 64 Mi pixels (256 MiB of colours).
    static constexpr std::int64_t kMaxPixels = 64ll * 1024 * 1024;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Colour of a pixel as $00BBGGRR. Coordinates must lie inside the image.
    TColor Pixel(std::int32_t x, std::int32_t y) const { return (*pixels_)[Index(x, y)]; }
    void SetPixel(std::int32_t x, std::int32_t y, TColor c) { OwnPixels()[Index(x, y)] = c; }

    // The pixels of row y (inside the image), left to right, to be written
    // at once: one check for sharing instead of one for each pixel.
    std::span<TColor> MutableRow(std::int32_t y) {
        return std::span<TColor>(OwnPixels()).subspan(Index(0, y), std::size_t(width_));
    }

    // Column x takes what column Width-1-x held.
    void MirrorLeftRight();

    // Becomes the two-colour mask of itself: white where the pixel has the
    // transparent colour, black everywhere else.
    void MakeMask(TColor transparent);

    // Frees the pixels; the bitmap becomes 0 x 0.
    void Release();

    const std::vector<TColor>& Pixels() const;

    // True when both are copies of one picture that neither has changed
    // since: the same pixels, known without looking at them.
    bool SharesPixelsWith(const Bitmap& other) const { return pixels_ && pixels_ == other.pixels_; }

    friend bool operator==(const Bitmap& a, const Bitmap& b) {
        return a.width_ == b.width_ && a.height_ == b.height_ && a.Pixels() == b.Pixels();
    }

private:
    // The pixels, copied first when another bitmap shares them.
    std::vector<TColor>& OwnPixels();

    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return std::size_t(y) * std::size_t(width_) + std::size_t(x);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    // Null for a bitmap of no pixels.
    std::shared_ptr<std::vector<TColor>> pixels_;
};

}  // namespace desktop
