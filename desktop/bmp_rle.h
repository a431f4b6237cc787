// Decoder for the run-length encoded pixels of 4- and 8-bit bitmaps
// (BI_RLE4 and BI_RLE8).
#pragma once

#include <cstdint>
#include <span>

#include "desktop/bitmap.h"
#include "desktop/types.h"

namespace desktop {

constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;

// Decodes the encoded pixels of a bottom-up image into `bitmap`, which has
// the image's size: each pixel takes the colour its palette index names, the
// bottom row first. Pixels the encoding skips (with a delta or an early end
// of line or of the bitmap) keep the colour the bitmap has. The end of the
// data ends the bitmap as its end marker would. The work is bounded by the
// encoded bytes and the bitmap's size; nothing is allocated. Pixels that fall into a row's padding (the row
// rounded up to whole four-byte words, as it would be stored uncompressed) are dropped. A run, an absolute run or
// a delta that reaches past that, or past the top row, and an absolute run cut short by the end of the data, throw
// EInvalidGraphic naming the row and column; so does an index outside the
// palette.
void DecodeBmpRle(std::span<const std::uint8_t> encoded, std::uint32_t compression,
                  std::span<const TColor> palette, Bitmap& bitmap);

}  // namespace desktop
