// Small frames for engine tests, and the bitmap resource bytes that carry
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/bitmap.h"
#include "desktop/types.h"

namespace testing_frames {

constexpr desktop::TColor kGreen = desktop::RGB(0, 255, 0);
constexpr desktop::TColor kBody = desktop::RGB(255, 255, 255);
constexpr desktop::TColor kPatch = desktop::RGB(128, 64, 0);

// A device-independent bitmap as a bitmap resource stores it (no file
// header): 32 bits per pixel, rows bottom-up.
inline std::vector<std::uint8_t> DibOf(const desktop::Bitmap& bitmap) {
    std::vector<std::uint8_t> out;
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    put32(40);
    put32(std::uint32_t(bitmap.Width()));
    put32(std::uint32_t(bitmap.Height()));
    put16(1);
    put16(32);
    put32(0);
    put32(std::uint32_t(bitmap.Width() * bitmap.Height() * 4));
    put32(3780);
    put32(3780);
    put32(0);
    put32(0);
    for (std::int32_t y = bitmap.Height() - 1; y >= 0; --y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const desktop::TColor c = bitmap.Pixel(x, y);
            out.push_back(desktop::GetBValue(c));
            out.push_back(desktop::GetGValue(c));
            out.push_back(desktop::GetRValue(c));
            out.push_back(0);
        }
    }
    return out;
}

// The same with the 14-byte file header of a .BMP file.
inline std::vector<std::uint8_t> BmpFileOf(const desktop::Bitmap& bitmap) {
    std::vector<std::uint8_t> dib = DibOf(bitmap);
    const std::uint32_t size = std::uint32_t(14 + dib.size());
    std::vector<std::uint8_t> out = {'B', 'M'};
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(size >> (8 * i)));
    out.insert(out.end(), {0, 0, 0, 0, 54, 0, 0, 0});
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// A frame in the shipped conventions: green background, a body block that
// leaves the border columns and the top and bottom rows free, the side marker
// at (0, h-2) and the bottom marker at (anchorX, h-1). A brown patch at the
// body's top-left makes the mirrored frame tell apart from the unmirrored one.
inline desktop::Bitmap MarkedFrame(std::int32_t w, std::int32_t h, std::int32_t anchorX) {
    desktop::Bitmap frame(w, h, kGreen);
    for (std::int32_t y = 1; y < h - 1; ++y)
        for (std::int32_t x = 2; x < w - 2; ++x) frame.SetPixel(x, y, kBody);
    frame.SetPixel(2, 1, kPatch);
    frame.SetPixel(0, h - 2, desktop::clBlack);
    frame.SetPixel(anchorX, h - 1, desktop::clBlack);
    return frame;
}

}  // namespace testing_frames
