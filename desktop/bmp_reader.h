// Reader for the Windows bitmap (BMP/DIB) format.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "desktop/bitmap.h"

namespace desktop {

// The largest width and height a bitmap may have: a screen mate's frame is
// far smaller, and every bitmap read is refused above it before anything is
// allocated for its pixels.
constexpr std::int32_t kMaxBitmapSide = 2048;

// Reads a bitmap. With withFileHeader the data is a .BMP file that starts
// with its 14-byte file header; without, it is a device-independent bitmap as
// a bitmap resource stores it, starting with the info header. Every malformed
// input, and one wider or taller than kMaxBitmapSide, throws EInvalidGraphic
// with a message that names the problem.
Bitmap ReadBmp(std::span<const std::uint8_t> data, bool withFileHeader);

// Reads a .BMP file by name; a file that cannot be opened or read throws
// EInvalidGraphic naming the file.
Bitmap ReadBmpFile(const std::string& path);

}  // namespace desktop
