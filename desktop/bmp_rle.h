// Decoder for the run-length encoded pixels of 4- and 8-bit bitmaps
// (BI_RLE4 and BI_RLE8).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace desktop {

constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;

// Decodes the encoded pixels of a bottom-up image of width x height into its
// palette indices, row by row from the bottom row up (width indices per row).
// Pixels the encoding skips (with a delta or an early end of line or of the
// bitmap) keep index 0. The end of the data ends the bitmap as its end
// marker would. Pixels that fall into a row's padding (the row rounded up to
// whole four-byte words, as it would be stored uncompressed) are dropped. A
// run, an absolute run or a delta that reaches past that, or past the top
// row, and an absolute run cut short by the end of the data, throw
// EInvalidGraphic naming the row and column.
std::vector<std::uint8_t> DecodeBmpRle(std::span<const std::uint8_t> encoded, std::int32_t width,
                                       std::int32_t height, std::uint32_t compression);

}  // namespace desktop
