// Writes pictures as an animated GIF with giflib: one palette for all of
// them (at most 256 colours), each picture stored as the rectangle that
// changed since the one before, held for its delay, looping for ever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/bitmap.h"

namespace demo {

struct GifPicture {
    const desktop::Bitmap* image;  // all of one size
    std::int64_t delayMs;
};

// The delays in GIF units (1/100 s): each picture ends at its end time
// rounded to the unit, so rounding errors never add up over the animation.
std::vector<int> GifDelays(const std::vector<std::int64_t>& delaysMs);

// Each pixel becomes a square of scale x scale. Throws std::runtime_error
// when the file cannot be written or the pictures hold more than 256 colours.
void WriteGif(const std::string& path, const std::vector<GifPicture>& pictures, int scale = 1);

}  // namespace demo
