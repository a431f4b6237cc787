// The window shape built from a bitmap.
#include <gtest/gtest.h>

#include "controlli/zscreenmate/ZZoveziVavi.h"

namespace zscreenmate {
namespace {

using desktop::Bitmap;
using desktop::clBlack;
using desktop::clWhite;
using desktop::Region;
using desktop::TRect;

// Builds a mask from rows of '#' (outside the range: black) and '.' (white).
Bitmap MaskFrom(const std::vector<std::string>& rows) {
    // The first row sets the width, so all rows must have the same length; no rows give a 0 x 0
    // mask without touching rows[0]. Pixels for '.' need no write because the fill is already
    // white.
    Bitmap mask(rows.empty() ? 0 : std::int32_t(rows[0].size()), std::int32_t(rows.size()), clWhite);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') mask.SetPixel(std::int32_t(x), std::int32_t(y), clBlack);
    return mask;
}

// Right and bottom edges are exclusive, so "####" in row 1 becomes {0, 1, 4, 2}. Runs that touch
// in neighbouring rows stay separate rectangles, listed top to bottom and left to right.
TEST(ShapeRegion, OneRectanglePerRunOfARow) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<TRect> rects;
    };
    const Case cases[] = {
        {"all inside", {"....", "...."}, {}},
        {"a full row", {"....", "####"}, {{0, 1, 4, 2}}},
        {"a run to the right edge", {"..##"}, {{2, 0, 4, 1}}},
        {"alternating", {"#.#.#"}, {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}}},
        {"rows top to bottom", {".#.", "##.", "..#"}, {{1, 0, 2, 1}, {0, 1, 2, 2}, {2, 2, 3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildShapeRegion(MaskFrom(c.rows), clWhite, clBlack).rects, c.rects);
    }
}

// Width and height are each zero in turn, so neither the loop over rows nor the one over columns
// may count on a first pixel.
TEST(ShapeRegion, EmptyBitmapsGiveAnEmptyRegion) {
    EXPECT_TRUE(BuildShapeRegion(Bitmap(0, 5), clWhite, clBlack).Empty());
    EXPECT_TRUE(BuildShapeRegion(Bitmap(5, 0), clWhite, clBlack).Empty());
}

// Thousands of runs: the region is exactly the union of the outside pixels.
TEST(ShapeRegion, ManyRunsCoverExactlyTheOutsidePixels) {
    // On a chequerboard no two black pixels touch within a row, so each is a run of its own: 90 *
    // 100 / 2 = 4500.
    Bitmap mask(90, 100, clWhite);
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 90; ++x)
            if ((x + y) % 2 == 0) mask.SetPixel(x, y, clBlack);  // 4500 runs of one pixel
    const Region region = BuildShapeRegion(mask, clWhite, clBlack);
    EXPECT_EQ(region.rects.size(), 4500u);
    // Checking every pixel catches both gaps and excess cover, which the count alone would miss;
    // ASSERT stops at the first mismatch.
    for (std::int32_t y = 0; y < 100; ++y)
        for (std::int32_t x = 0; x < 90; ++x)
            ASSERT_EQ(region.Contains(x, y), mask.Pixel(x, y) == clBlack) << x << "," << y;
}

// A channel is inside from the key up to key plus tolerance, and all three must be. For red 250
// with tolerance 10 the upper end is 255, not a wrapped 4, so 255 is inside and 249 is not.
TEST(ShapeRegion, ColourRangePerChannel) {
    struct Case {
        desktop::TColor key, tolerance, pixel;
        bool inside;
    };
    const Case cases[] = {
        {desktop::RGB(250, 0, 0), desktop::RGB(10, 0, 0), desktop::RGB(255, 0, 0), true},  // capped at 255
        {desktop::RGB(250, 0, 0), desktop::RGB(10, 0, 0), desktop::RGB(249, 0, 0), false},
        {desktop::RGB(255, 0, 0), 0, desktop::RGB(255, 0, 0), true},
        {desktop::RGB(255, 0, 0), 0, desktop::RGB(254, 0, 0), false},
        {clWhite, clBlack, clWhite, true},  // the host's values leave out exactly white
        {clWhite, clBlack, desktop::RGB(255, 255, 254), false},
        {desktop::RGB(10, 20, 30), desktop::RGB(5, 5, 5), desktop::RGB(15, 25, 35), true},
        {desktop::RGB(10, 20, 30), desktop::RGB(5, 5, 5), desktop::RGB(15, 26, 35), false},  // one channel out
        {desktop::clWindowText, clBlack, clBlack, true},  // a system colour as its RGB value
    };
    for (const Case& c : cases) {
        // With a single pixel the region is empty exactly when that pixel's colour is inside the
        // range.
        const Bitmap pixel(1, 1, c.pixel);
        EXPECT_EQ(BuildShapeRegion(pixel, c.key, c.tolerance).Empty(), c.inside)
            << std::hex << c.key << " " << c.tolerance << " " << c.pixel;
    }
}

// Read as signed bytes, 200 would be -56 and 128 would be -128, so the pairs (3, 200) and (128,
// 127) would give the wrong minimum.
TEST(ShapeRegion, MinByteComparesUnsigned) {
    EXPECT_EQ(MinByte(255, 200), 200);
    EXPECT_EQ(MinByte(3, 200), 3);
    EXPECT_EQ(MinByte(128, 127), 127);
    EXPECT_EQ(MinByte(7, 7), 7);
}

}  // namespace
}  // namespace zscreenmate
