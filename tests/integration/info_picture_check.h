// Whether an information box on the X display shows the program's built-in
// picture as the box draws it, pixel for pixel: the X11 program and the
// Windows one under Wine must draw it the same way.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace info_picture {

constexpr int kLeft = 8, kTop = 13, kWidth = 148, kHeight = 100;  // where the box puts it, 96 DPI
constexpr unsigned long kBoxWhite = 0xFFFFFF;

// The picture's pixels (0xRRGGBB, top row first) from its bitmap resource
// (a 24-bit bottom-up DIB without a file header); empty when unreadable.
inline std::vector<unsigned long> PictureRows(const std::string& dibPath) {
    std::ifstream in(dibPath, std::ios::binary);
    const std::vector<std::uint8_t> dib((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kHeader = 40, kStride = kWidth * 3;
    if (dib.size() < kHeader + kStride * kHeight) return {};
    std::vector<unsigned long> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = kHeader + std::size_t(kHeight - 1 - y) * kStride + std::size_t(x) * 3;
            pixels.push_back(static_cast<unsigned long>(dib[at + 2]) << 16 | static_cast<unsigned long>(dib[at + 1]) << 8 | dib[at]);
        }
    return pixels;
}

// The picture as a transparent image on the box's white: every pixel of its
// bottom-left pixel's colour is the box's white.
inline std::vector<unsigned long> AsDrawn(std::vector<unsigned long> pixels) {
    if (pixels.empty()) return pixels;
    const unsigned long clear = pixels[std::size_t(kHeight - 1) * kWidth];
    for (unsigned long& p : pixels)
        if (p == clear) p = kBoxWhite;
    return pixels;
}

// Compares the box's client window with the picture as drawn.
inline ::testing::AssertionResult ShowsPicture(Display* display, Window box, const std::string& dibPath) {
    const std::vector<unsigned long> expected = AsDrawn(PictureRows(dibPath));
    if (expected.empty()) return ::testing::AssertionFailure() << "cannot read " << dibPath;
    XImage* image = XGetImage(display, box, kLeft, kTop, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return ::testing::AssertionFailure() << "cannot read the box's pixels";
    int wrong = 0;
    // A stream: GCC 12 warns falsely (-Wrestrict) on a concatenation of
    // strings here once it is inlined in a Release build.
    std::ostringstream first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned long shown = XGetPixel(image, x, y) & 0xFFFFFF;
            const unsigned long want = expected[std::size_t(y) * kWidth + std::size_t(x)];
            if (shown == want) continue;
            if (wrong++ == 0) first << "(" << x << ", " << y << ") is " << shown << ", not " << want;
        }
    XDestroyImage(image);
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " of the picture's pixels differ; the first, " << first.str();
}

}  // namespace info_picture
