// The BMP reader against bitmaps built here byte by byte: every supported
// depth and header, both row orders, the file and the resource form, and a
// table of malformed bitmaps with the message each must give.
#include "desktop/bmp_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "desktop/errors.h"
#include "tests/unit/byte_writer.h"

namespace desktop {

// Failures show the size and the pixels as colours.
void PrintTo(const Bitmap& b, std::ostream* out) {
    *out << b.Width() << " x " << b.Height() << " {";
    // Switching back to decimal after each pixel keeps hex from leaking into whatever is printed
    // next to the same stream.
    for (TColor c : b.Pixels()) *out << ' ' << std::hex << c << std::dec;
    *out << " }";
}

namespace {

using test_bytes::Bytes;
using test_bytes::Put16;
using test_bytes::Put32;
// Overwrites four bytes in place, lowest first, where Put32 would append. The buffer must already
// reach at + 4.
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Writes a bitmap from raw pixel values (palette indices, or packed pixels
// at 16 bits and more), in either form, with any of the header versions.
struct BmpWriter {
    // The fields are written as they stand, without being checked against each other, so a test
    // can describe an impossible bitmap by changing one of them.
    std::int32_t width = 0;
    std::int32_t height = 0;  // the stored height; the image has |height| rows
    std::uint16_t bitsPerPixel = 8;
    // 12 selects the short core form: 16-bit sides, no compression, colour count or masks, and
    // palette entries of three bytes instead of four.
    std::uint32_t headerSize = 40;
    std::uint32_t compression = 0;
    // Independent of palette.size(): a test that wants a short palette has to set both. With 0
    // here the tests supply the full palette of the depth.
    std::uint32_t colorsUsed = 0;
    std::uint16_t planes = 1;
    std::vector<TColor> palette;
    std::uint32_t masks[3] = {0, 0, 0};
    // Must hold exactly width times Rows() entries, or no pixels are written.
    std::vector<std::uint32_t> values;  // row by row, top row first
    std::uint32_t gapBeforePixels = 0;  // extra bytes that bfOffBits skips

    // The height is widened before it is negated because -INT32_MIN does not fit in 32 bits; the
    // result, 2147483648, still fits the unsigned return type.
    std::uint32_t Rows() const { return std::uint32_t(height < 0 ? -std::int64_t(height) : height); }
    // Rounds a row up to whole groups of four bytes. Seven pixels at 4 bits are 28 bits: (28 + 31)
    // / 32 = 1 group, so 4 bytes. The arithmetic is unsigned, so absurd widths wrap in a defined
    // way instead of overflowing.
    std::uint32_t Stride() const { return (std::uint32_t(width) * bitsPerPixel + 31) / 32 * 4; }

    // Lays out header, masks where they apply, palette, optional gap and pixels, in that order.
    // File() puts its own header in front of the same bytes.
    Bytes Dib() const {
        Bytes b;
        Put32(b, headerSize);
        if (headerSize == 12) {
            Put16(b, std::uint32_t(width));
            Put16(b, std::uint32_t(height));
            Put16(b, planes);
            Put16(b, bitsPerPixel);
        } else {
            Put32(b, std::uint32_t(width));
            Put32(b, std::uint32_t(height));
            Put16(b, planes);
            Put16(b, bitsPerPixel);
            Put32(b, compression);
            Put32(b, Stride() * Rows());
            Put32(b, 3780);
            Put32(b, 3780);
            Put32(b, colorsUsed);
            Put32(b, 0);
            // Longer headers contain the masks right after the first 40 bytes, and zeros fill the
            // rest up to headerSize. With a 40-byte header the masks follow it as separate data,
            // and only when compression is 3.
            if (headerSize > 40) {
                for (std::uint32_t m : masks) Put32(b, m);
                b.resize(headerSize, 0);
            } else if (compression == 3) {
                for (std::uint32_t m : masks) Put32(b, m);
            }
        }
        // Entries are stored blue, green, red. The fourth byte is left out with the core header,
        // so a reader using the wrong entry size would shift both colours and pixels.
        for (TColor c : palette) {
            b.push_back(GetBValue(c));
            b.push_back(GetGValue(c));
            b.push_back(GetRValue(c));
            if (headerSize != 12) b.push_back(0);
        }
        // The filler is not zero, so pixels read from the gap by mistake would show up as a wrong
        // colour.
        b.resize(b.size() + gapBeforePixels, 0xEE);
        AppendPixels(b);
        return b;
    }

    Bytes File() const {
        const Bytes dib = Dib();
        Bytes b = {'B', 'M'};
        Put32(b, std::uint32_t(14 + dib.size()));
        Put32(b, 0);
        // The pixel offset is worked out from the end: total length less the pixel bytes. For 2 x
        // 2 at 24 bits with a gap of 10, the image part is 40 + 10 + 16 = 66 bytes, so the offset
        // is 14 + 66 - 16 = 64. This holds only if the pixels were really written.
        Put32(b, std::uint32_t(14 + dib.size() - Stride() * Rows()));
        b.insert(b.end(), dib.begin(), dib.end());
        return b;
    }

    // Rows are stored bottom-up unless the height is negative.
    // Headers that describe an impossible image are written without pixels.
    void AppendPixels(Bytes& b) const {
        // The width is tested first because a negative one would turn into a huge number in the
        // 64-bit product. Cases with impossible sizes clear values, so they end here instead of
        // looping over billions of rows.
        if (width <= 0 || values.size() != std::uint64_t(width) * Rows()) return;
        for (std::uint32_t stored = 0; stored < Rows(); ++stored) {
            // For three bottom-up rows, stored rows 0, 1 and 2 take image rows 2, 1 and 0.
            const std::uint32_t y = height < 0 ? stored : Rows() - 1 - stored;
            // Starting from zeros gives the padding its value and lets PackPixel combine the small
            // depths with OR.
            Bytes row(Stride(), 0);
            for (std::int32_t x = 0; x < width; ++x) PackPixel(row, x, values[y * std::uint32_t(width) + x]);
            b.insert(b.end(), row.begin(), row.end());
        }
    }

    void PackPixel(Bytes& row, std::int32_t x, std::uint32_t v) const {
        switch (bitsPerPixel) {
            // The leftmost pixel takes the highest bit: x = 0 shifts by 7 and x = 7 by 0. At 4
            // bits the even column takes the upper half of the byte. Values must fit the depth, or
            // they would spill into a neighbouring pixel.
            case 1: row[x / 8] |= std::uint8_t(v << (7 - x % 8)); break;
            case 4: row[x / 2] |= std::uint8_t(x % 2 == 0 ? v << 4 : v); break;
            default:
                // Lowest byte first. For the unsupported depths 0 and 2 the byte count is 0, so
                // nothing is written and the row is not touched.
                for (int i = 0; i < bitsPerPixel / 8; ++i)
                    row[std::size_t(x) * (bitsPerPixel / 8) + i] = std::uint8_t(v >> (8 * i));
        }
    }
};

// Builds the expected picture pixel by pixel through SetPixel, without the reader, so a mistake in
// the reader cannot hide in the expectation.
Bitmap ExpectedBitmap(std::int32_t width, std::int32_t height,
                      const std::function<TColor(std::int32_t, std::int32_t)>& colourAt) {
    Bitmap expected(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) expected.SetPixel(x, y, colourAt(x, y));
    return expected;
}

// Since 37 is odd, i * 37 + 1 cut to a byte is different for each of up to 256 entries, so no two
// colours are equal and a wrong index always shows. Entry 2, for example, is red 75, green 233,
// blue 13.
std::vector<TColor> TestPalette(std::size_t count) {
    std::vector<TColor> palette;
    for (std::size_t i = 0; i < count; ++i)
        palette.push_back(RGB(std::uint8_t(i * 37 + 1), std::uint8_t(255 - i * 11), std::uint8_t(i * 5 + 3)));
    return palette;
}

// A 7 x 3 image (odd width, so rows need padding) with an asymmetric pattern
// that shows a swapped row order, a shifted column or a wrong palette entry.
constexpr std::int32_t kW = 7;
constexpr std::int32_t kH = 3;
// At x = 2, y = 1 the sum is 6 + 5 + 2 = 13, which is index 13 of 16 colours but index 1 of 2. The
// x * y term makes the rows more than shifted copies of one another.
std::uint32_t PatternIndex(std::int32_t x, std::int32_t y, std::uint32_t colours) {
    return std::uint32_t(x * 3 + y * 5 + x * y) % colours;
}

// One supported pixel format: how to fill the writer and what colours to expect.
struct DepthCase {
    const char* name;
    std::uint16_t bitsPerPixel;
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::uint32_t masks[3];
    // packed value of the pattern pixel and the colour it must read as
    std::function<std::uint32_t(std::int32_t, std::int32_t)> value;
    std::function<TColor(std::int32_t, std::int32_t)> colour;
    // 0 for formats whose pixels hold their colour directly; WriterFor then writes no palette.
    std::size_t paletteSize;
};

std::vector<DepthCase> DepthCases() {
    // The palette comes from the same TestPalette(n) call that WriterFor makes, so both sides
    // agree. The lambdas capture by value because they outlive this call.
    auto indexed = [](std::uint16_t bpp, std::uint32_t header) {
        const std::uint32_t n = 1u << bpp;
        const std::vector<TColor> palette = TestPalette(n);
        return DepthCase{bpp == 1   ? "indexed1"
                         : bpp == 4 ? "indexed4"
                                    : "indexed8",
                         bpp,
                         header,
                         0,
                         {0, 0, 0},
                         [n](std::int32_t x, std::int32_t y) { return PatternIndex(x, y, n); },
                         [n, palette](std::int32_t x, std::int32_t y) { return palette[PatternIndex(x, y, n)]; },
                         n};
    };
    // Over the 7 x 3 image red runs from 10 to 190, green from 5 to 165 and blue from 92 to 200,
    // so no channel wraps around.
    auto rgb = [](std::int32_t x, std::int32_t y) {
        return RGB(std::uint8_t(x * 30 + 10), std::uint8_t(y * 80 + 5), std::uint8_t(200 - x * y * 9));
    };
    std::vector<DepthCase> cases = {indexed(1, 40), indexed(4, 40), indexed(8, 40)};
    DepthCase core = indexed(8, 12);
    core.name = "core8";
    cases.push_back(core);
    // Packs blue into the lowest byte. Pixel (1, 1) is red 40, green 85, blue 191, which gives
    // 0x2855BF and is stored as BF 55 28.
    auto bgr = [rgb](std::int32_t x, std::int32_t y) {
        const TColor c = rgb(x, y);
        return std::uint32_t(GetBValue(c)) | (std::uint32_t(GetGValue(c)) << 8) |
               (std::uint32_t(GetRValue(c)) << 16);
    };
    cases.push_back({"rgb24", 24, 40, 0, {0, 0, 0}, bgr, rgb, 0});
    cases.push_back({"core24", 24, 12, 0, {0, 0, 0}, bgr, rgb, 0});
    // The top byte is filled with a non-zero value that must not affect the colour read.
    cases.push_back({"rgb32",
                     32,
                     40,
                     0,
                     {0, 0, 0},
                     [bgr](std::int32_t x, std::int32_t y) { return bgr(x, y) | 0xAB000000u; },
                     rgb,
                     0});
    // 5-bit channels: values 0..31 scale to 0..255.
    auto five = [](std::int32_t x, std::int32_t y, int channel) {
        // Gives each channel its own value: at (1, 1) channels 0, 1 and 2 are 7, 14 and 21, so
        // swapped channels are noticed.
        return std::uint32_t(x * 4 + y * 3 + channel * 7) % 32;
    };
    // Adding half of max rounds to the nearest value: 7 of 31 gives (1785 + 15) / 31 = 58, where
    // plain division would give 57. The ends 0 and 31 map to 0 and 255.
    auto scale = [](std::uint32_t v, std::uint32_t max) { return std::uint8_t((v * 255 + max / 2) / max); };
    // With no masks and no compression, 16-bit pixels must be read as three 5-bit channels with
    // the top bit unused.
    cases.push_back({"rgb555",
                     16,
                     40,
                     0,
                     {0, 0, 0},
                     [five](std::int32_t x, std::int32_t y) {
                         return (five(x, y, 0) << 10) | (five(x, y, 1) << 5) | five(x, y, 2);
                     },
                     [five, scale](std::int32_t x, std::int32_t y) {
                         return RGB(scale(five(x, y, 0), 31), scale(five(x, y, 1), 31), scale(five(x, y, 2), 31));
                     },
                     0});
    // Green has six bits here. Doubling and adding one makes it odd, 14 becoming 29 at (1, 1), so
    // a reader that drops the lowest green bit gives a different colour.
    const auto value565 = [five](std::int32_t x, std::int32_t y) {
        return (five(x, y, 0) << 11) | ((five(x, y, 1) * 2 + 1) << 5) | five(x, y, 2);
    };
    const auto colour565 = [five, scale](std::int32_t x, std::int32_t y) {
        return RGB(scale(five(x, y, 0), 31), scale(five(x, y, 1) * 2 + 1, 63), scale(five(x, y, 2), 31));
    };
    cases.push_back({"bitfields565", 16, 40, 3, {0xF800, 0x07E0, 0x001F}, value565, colour565, 0});
    // The same pixels as the case before; what changes is that the masks lie inside the longer
    // header instead of after it.
    cases.push_back({"bitfields565V5", 16, 124, 3, {0xF800, 0x07E0, 0x001F}, value565, colour565, 0});
    // 32 bits with red in the low byte: the masks, not the usual order, decide.
    auto rgbx = [rgb](std::int32_t x, std::int32_t y) { return std::uint32_t(rgb(x, y)) | 0x7F000000u; };
    cases.push_back({"bitfields32", 32, 40, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, rgbx, rgb, 0});
    cases.push_back({"bitfields32V4", 32, 108, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}, rgbx, rgb, 0});
    // An indexed image with a long header: the palette must be looked for at the end of the 108
    // bytes, not at byte 40.
    DepthCase v4 = indexed(4, 108);
    v4.name = "indexed4V4";
    cases.push_back(v4);
    return cases;
}

// The values are listed top row first for either order. Only the sign of the height changes, and
// the writer turns the rows round to match.
BmpWriter WriterFor(const DepthCase& c, bool topDown) {
    BmpWriter w;
    w.width = kW;
    w.height = topDown ? -kH : kH;
    w.bitsPerPixel = c.bitsPerPixel;
    w.headerSize = c.headerSize;
    w.compression = c.compression;
    for (int i = 0; i < 3; ++i) w.masks[i] = c.masks[i];
    w.palette = TestPalette(c.paletteSize);
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x) w.values.push_back(c.value(x, y));
    return w;
}

TEST(BmpReader, ReadsEverySupportedFormatInBothRowOrdersAndBothForms) {
    for (const DepthCase& c : DepthCases()) {
        const Bitmap expected = ExpectedBitmap(kW, kH, c.colour);
        for (bool topDown : {false, true}) {
            if (topDown && c.headerSize == 12) continue;  // the core header has no signed height
            const BmpWriter w = WriterFor(c, topDown);
            for (bool file : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up") +
                             (file ? " file" : " resource"));
                // The reader is told which form it gets, so the same flag has to choose both the
                // bytes and the second argument.
                const Bytes data = file ? w.File() : w.Dib();
                EXPECT_EQ(ReadBmp(data, file), expected);
            }
        }
    }
}

TEST(BmpReader, ReadsAFrameResourceOfTheShippedLayout) {
    // 8 bits, 256 colours, bottom-up, 81 pixels wide: rows padded to 84 bytes.
    BmpWriter w;
    w.width = 81;
    w.height = 41;
    w.palette = TestPalette(256);
    // One odd pixel sits in the last row but one, which a bottom-up image stores as its second
    // row. A reversed order or a wrong row length would move it.
    for (std::int32_t y = 0; y < 41; ++y)
        for (std::int32_t x = 0; x < 81; ++x) w.values.push_back(x == 0 && y == 39 ? 0 : 250);
    const Bytes dib = w.Dib();
    // 40 bytes of header, 256 * 4 of palette and 41 rows of 84 bytes: 40 + 1024 + 3444 = 4508.
    ASSERT_EQ(dib.size(), 4508u);
    const Bitmap b = ReadBmp(dib, false);
    ASSERT_EQ(b.Width(), 81);
    ASSERT_EQ(b.Height(), 41);
    EXPECT_EQ(b.Pixel(0, 39), w.palette[0]);
    EXPECT_EQ(b.Pixel(0, 40), w.palette[250]);
    // The last column of the row stored last, where any error in the row length would have added
    // up the most.
    EXPECT_EQ(b.Pixel(80, 0), w.palette[250]);
}

TEST(BmpReader, AShortPaletteMovesThePixelsOfAResourceForward) {
    BmpWriter w;
    w.width = 3;
    w.height = 2;
    // Three entries end at byte 40 + 12 = 52, where a full palette would end at 1064. A resource
    // has no pixel offset, so the reader must work out the start from this count.
    w.colorsUsed = 3;
    w.palette = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)};
    w.values = {0, 1, 2, 2, 1, 0};
    const Bitmap expected = ExpectedBitmap(3, 2, [&](std::int32_t x, std::int32_t y) {
        return w.palette[w.values[std::size_t(y) * 3 + std::size_t(x)]];
    });
    EXPECT_EQ(ReadBmp(w.Dib(), false), expected);
    EXPECT_EQ(ReadBmp(w.File(), true), expected);
}

TEST(BmpReader, AFileIsReadFromWhereItsPixelOffsetPoints) {
    BmpWriter w;
    w.width = 2;
    w.height = 2;
    w.bitsPerPixel = 24;
    // The headers end at byte 54 while the stored offset says 64, so a reader that ignores the
    // offset would start on filler.
    w.gapBeforePixels = 10;
    w.values = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
    EXPECT_EQ(ReadBmp(w.File(), true), ExpectedBitmap(2, 2, [](std::int32_t x, std::int32_t y) {
                  // stored blue, green, red
                  const TColor colours[] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0), RGB(0x12, 0x34, 0x56)};
                  return colours[y * 2 + x];
              }));
}

TEST(BmpReader, EmptyImagesAreReadAsEmptyBitmaps) {
    // A zero-width image may claim any number of rows; walking them all would hang.
    for (auto [width, height] :
         {std::pair{0, 5}, std::pair{4, 0}, std::pair{0, 0}, std::pair{0, kMaxBitmapSide}}) {
        BmpWriter w;
        w.width = width;
        w.height = height;
        w.bitsPerPixel = 24;
        // A width of 0 gives rows of 0 bytes, so the length of the data puts no bound on the row
        // count. The bitmap must still report the declared sides.
        const Bitmap b = ReadBmp(w.Dib(), false);
        EXPECT_EQ(b.Width(), width);
        EXPECT_EQ(b.Height(), height);
        EXPECT_TRUE(b.Empty());
    }
}

// ---- malformed bitmaps ----

BmpWriter SmallIndexed() {
    // The base for the malformed cases, valid as it stands: 40 bytes of header, 64 of palette and
    // two rows of 4 make 112 bytes, or 126 as a file with its pixels at byte 118.
    BmpWriter w;
    w.width = 3;
    w.height = 2;
    w.bitsPerPixel = 4;
    w.palette = TestPalette(16);
    w.values = {1, 2, 3, 4, 5, 6};
    return w;
}

// data is a function, so the bytes are built when the case runs. withFileHeader must agree with
// the form that data produces.
struct MalformedCase {
    const char* name;
    std::function<Bytes()> data;
    bool withFileHeader;
    const char* message;  // a fragment the error message must hold
};

std::vector<MalformedCase> MalformedCases() {
    // Applies one change to a fresh SmallIndexed(). Fields that depend on the changed one stay as
    // they were unless the change sets them too.
    auto with = [](std::function<void(BmpWriter&)> change, bool file = false) {
        return [change, file] {
            BmpWriter w = SmallIndexed();
            change(w);
            return file ? w.File() : w.Dib();
        };
    };
    // Byte 10 of the file is where File() writes the pixel offset, after 2 + 4 + 4 bytes. The
    // cases below move it from the right value, 118: to 20, inside the header; to 122, which
    // leaves 4 of the 8 pixel bytes; or beyond the end.
    auto patchedFile = [](std::size_t at, std::uint32_t value) {
        return [at, value] {
            Bytes b = SmallIndexed().File();
            Set32(b, at, value);
            return b;
        };
    };
    return {
        {"empty file", [] { return Bytes{}; }, true, "Not a bitmap file"},
        {"wrong signature",
         [] {
             Bytes b = SmallIndexed().File();
             b[1] = 'X';
             return b;
         },
         true, "Not a bitmap file"},
        {"file shorter than its header",
         [] {
             return Bytes{'B', 'M', 0, 0};
         },
         true, "Not a bitmap file"},
        {"empty resource", [] { return Bytes{}; }, false, "Bitmap data is truncated"},
        {"info header cut short",
         [] {
             Bytes b = SmallIndexed().Dib();
             // The size field still promises 40 bytes, so the reader has to compare it with what
             // is there before reading the later fields.
             b.resize(30);
             return b;
         },
         false, "Bitmap data is truncated"},
        {"unknown header size", with([](BmpWriter& w) { w.headerSize = 64; }), false,
         "Bitmap header size 64 is not supported"},
        {"run-length compression", with([](BmpWriter& w) { w.compression = 1; }), false,
         "Bitmap compression 1 is not supported"},
        {"bit fields at 8 bits", with([](BmpWriter& w) {
             w.bitsPerPixel = 8;
             w.compression = 3;
         }),
         false, "Bitmap compression 3 is not supported at 8 bits per pixel"},
        {"JPEG compression", with([](BmpWriter& w) { w.compression = 4; }), false,
         "Bitmap compression 4 is not supported"},
        {"2 bits per pixel", with([](BmpWriter& w) { w.bitsPerPixel = 2; }), false,
         "Bitmap depth of 2 bits per pixel is not supported"},
        {"0 bits per pixel", with([](BmpWriter& w) { w.bitsPerPixel = 0; }), false,
         "Bitmap depth of 0 bits per pixel is not supported"},
        {"two planes", with([](BmpWriter& w) { w.planes = 2; }), false, "Bitmap has 2 planes instead of 1"},
        {"negative width", with([](BmpWriter& w) {
             w.width = -5;
             w.values.clear();
         }),
         false, "Bitmap width -5 is negative"},
        {"height INT32_MIN", with([](BmpWriter& w) {
             // The one height whose absolute value has no 32-bit signed form, so it needs its own
             // refusal before any negation.
             w.height = INT32_MIN;
             w.values.clear();
         }),
         false, "Bitmap height -2147483648 is out of range"},
        {"huge image", with([](BmpWriter& w) {
             w.width = 100000;
             w.height = 100000;
             w.values.clear();
         }),
         false, "Bitmap size 100000 x 100000 is larger than 2048 x 2048"},
        {"size whose product overflows 32 bits", with([](BmpWriter& w) {
             // The product of these sides, taken in 32 bits, comes out as 1 and would look like a
             // tiny image. The message shows the height without its sign, since the negative sign
             // only means top-down.
             w.width = INT32_MAX;
             w.height = -INT32_MAX;
             w.values.clear();
         }),
         false, "Bitmap size 2147483647 x 2147483647 is larger than 2048 x 2048"},
        {"pixels one byte short",
         [] {
             Bytes b = SmallIndexed().Dib();
             // The byte removed is padding: three 4-bit pixels use two of a row's four bytes. The
             // padding of the last row is required all the same.
             b.pop_back();
             return b;
         },
         false, "Bitmap data is truncated"},
        {"palette cut short",
         [] {
             Bytes b = SmallIndexed().Dib();
             // 30 of the 64 palette bytes remain, which cuts the eighth entry in half.
             b.resize(40 + 30);
             return b;
         },
         false, "Bitmap data is truncated"},
        {"palette index beyond the colours used", with([](BmpWriter& w) {
             // The palette still has its 16 entries, but at 8 bits a pixel can name an index far
             // beyond them.
             w.bitsPerPixel = 8;
             w.colorsUsed = 16;
             w.values[4] = 200;
         }),
         false, "Bitmap palette index 200 is outside its 16 colours"},
        {"4-bit index beyond a two-colour palette", with([](BmpWriter& w) {
             w.colorsUsed = 2;
             w.palette.resize(2);
             w.values = {0, 1, 0, 1, 5, 1};
         }),
         false, "Bitmap palette index 5 is outside its 2 colours"},
        {"index equal to the number of colours", with([](BmpWriter& w) {
             // The boundary case: with two colours the valid indices are 0 and 1, so 2 is the
             // first one refused.
             w.colorsUsed = 2;
             w.palette.resize(2);
             w.values = {0, 1, 2, 1, 0, 1};
         }),
         false, "Bitmap palette index 2 is outside its 2 colours"},
        {"1-bit index beyond a one-colour palette", with([](BmpWriter& w) {
             w.bitsPerPixel = 1;
             w.colorsUsed = 1;
             w.palette.resize(1);
             w.values = {0, 0, 0, 0, 0, 1};
         }),
         false, "Bitmap palette index 1 is outside its 1 colours"},
        {"more colours used than the depth allows", with([](BmpWriter& w) {
             // A depth of 8 bits allows 256 colours. The data holds only 16 entries, yet the
             // message must name the count and not a truncation.
             w.bitsPerPixel = 8;
             w.colorsUsed = 300;
         }),
         false, "Bitmap palette of 300 colours is too large for 8 bits per pixel"},
        {"huge optional palette at 24 bits", with([](BmpWriter& w) {
             // At 24 bits the palette is not needed for the colours but still lies before the
             // pixels. Four bytes for each claimed entry is a total that does not fit in 32 bits;
             // wrapped, it would point at the wrong place instead of past the end.
             w.bitsPerPixel = 24;
             w.palette.clear();
             w.colorsUsed = 0xFFFFFFFF;
         }),
         false, "Bitmap data is truncated"},
        {"pixel offset past the end", patchedFile(10, 5000), true, "Bitmap pixel offset 5000 lies outside"},
        {"pixel offset at 4 GiB", patchedFile(10, 0xFFFFFFFF), true,
         "Bitmap pixel offset 4294967295 lies outside"},
        {"pixel offset inside the header", patchedFile(10, 20), true,
         "Bitmap pixel offset 20 overlaps its header"},
        {"pixel offset leaving too few pixels", patchedFile(10, 14 + 40 + 64 + 4), true,
         "Bitmap data is truncated"},
        {"scattered colour mask", with([](BmpWriter& w) {
             w.bitsPerPixel = 16;
             w.compression = 3;
             w.palette.clear();
             // The set bits form two separate groups, 0xF000 and 0x000F. The other two masks are
             // sound, so the error has to name this one.
             w.masks[0] = 0xF00F;
             w.masks[1] = 0x07E0;
             w.masks[2] = 0x001F;
         }),
         false, "Bitmap colour mask 0x0000F00F is not contiguous"},
        {"core header cut short", [] { return Bytes{12, 0, 0, 0, 3, 0}; }, false, "Bitmap data is truncated"},
        {"16 bits with a core header", with([](BmpWriter& w) {
             w.headerSize = 12;
             w.bitsPerPixel = 16;
             w.palette.clear();
         }),
         false, "Bitmap depth of 16 bits per pixel is not supported"},
    };
}

TEST(BmpReader, MalformedBitmapsThrowAMessageNamingTheProblem) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.name);
        const Bytes data = c.data();
        try {
            ReadBmp(data, c.withFileHeader);
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(BmpReader, EveryTruncationOfAValidBitmapIsAnError) {
    for (const DepthCase& c : DepthCases()) {
        const BmpWriter w = WriterFor(c, false);
        for (bool file : {false, true}) {
            const Bytes full = file ? w.File() : w.Dib();
            // Runs from no bytes to one byte short of the whole. Each length must fail because
            // uncompressed rows have a fixed size, padding included.
            for (std::size_t size = 0; size < full.size(); ++size) {
                SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(size));
                // The prefix is copied into a vector of its own, so reading beyond the cut means
                // leaving that vector.
                const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(size));
                EXPECT_THROW(ReadBmp(cut, file), EInvalidGraphic);
            }
        }
    }
}

// ---- run-length encoded (BI_RLE8, BI_RLE4) ----

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;

// A bitmap whose pixels are the given encoded bytes, in either form.
Bytes RleBitmap(std::uint32_t compression, std::int32_t width, std::int32_t height, const Bytes& encoded,
                bool file = false, std::uint32_t colorsUsed = 0) {
    // The depth follows from the encoding: 4 bits for kRle4 and 8 otherwise. Mismatched pairs are
    // built elsewhere, with BmpWriter.
    const std::uint16_t bpp = compression == kRle4 ? 4 : 8;
    Bytes b;
    Put32(b, 40);
    Put32(b, std::uint32_t(width));
    Put32(b, std::uint32_t(height));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, compression);
    // The length of the encoded data has to be stated, since it cannot be worked out from the
    // sides as it can for plain rows.
    Put32(b, std::uint32_t(encoded.size()));
    Put32(b, 3780);
    Put32(b, 3780);
    Put32(b, colorsUsed);
    Put32(b, 0);
    // A count of 0 writes the full palette of 16 or 256 entries, and the header field stays 0.
    const std::vector<TColor> palette = TestPalette(colorsUsed != 0 ? colorsUsed : 1u << bpp);
    for (TColor c : palette) {
        b.push_back(GetBValue(c));
        b.push_back(GetGValue(c));
        b.push_back(GetRValue(c));
        b.push_back(0);
    }
    // Taken before the encoded bytes are added, while b ends where the pixels begin. With a full
    // 8-bit palette it is 14 + 40 + 1024 = 1078.
    const std::uint32_t pixelOffset = std::uint32_t(14 + b.size());
    b.insert(b.end(), encoded.begin(), encoded.end());
    if (!file) return b;
    Bytes f = {'B', 'M'};
    Put32(f, std::uint32_t(14 + b.size()));
    Put32(f, 0);
    Put32(f, pixelOffset);
    f.insert(f.end(), b.begin(), b.end());
    return f;
}

// The two lists run in opposite directions: encoded starts with the bottom row, as stored, while
// indices starts with the top one.
struct RleCase {
    const char* name;
    std::uint32_t compression;
    std::int32_t width, height;
    Bytes encoded;
    std::vector<std::uint32_t> indices;  // top row first
};

// A pair with a non-zero first byte is a run: 4, 1 means four pixels of index 1. After a 0 comes
// an escape: 0 ends the line, 1 ends the bitmap, 2 is a delta with two more bytes for right and
// up, and 3 or more starts that many literal pixels, padded to an even number of bytes.
std::vector<RleCase> RleCases() {
    // The first delta case, traced: 1, 5 sets column 0 of the bottom row; the delta 2, 1 moves
    // from column 1 to column 3, one row up; 1, 6 sets that pixel. The next delta case stops just
    // past the last row, which is allowed as long as nothing is drawn there. In RLE4 the byte 0x12
    // repeated for five pixels gives 1, 2, 1, 2, 1.
    return {
        {"RLE8 runs, an end of line after every row, then the end",
         kRle8,
         4,
         3,
         {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 4, 5, 0, 0, 0, 1},
         {5, 5, 5, 5, 2, 2, 3, 3, 1, 1, 1, 1}},
        {"RLE8 absolute run of odd length with its pad byte",
         kRle8,
         4,
         3,
         {0, 3, 7, 8, 9, 0, 1, 6, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 6}},
        {"RLE8 absolute runs of even length without padding",
         kRle8,
         4,
         3,
         {0, 4, 1, 2, 3, 4, 0, 0, 0, 4, 4, 3, 2, 1, 0, 1},
         {0, 0, 0, 0, 4, 3, 2, 1, 1, 2, 3, 4}},
        {"RLE8 delta skips pixels, which keep index 0",
         kRle8,
         4,
         3,
         {1, 5, 0, 2, 2, 1, 1, 6, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 6, 5, 0, 0, 0}},
        {"RLE8 delta to the very end, then the end marker",
         kRle8,
         4,
         3,
         {2, 9, 0, 2, 2, 3, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 0, 0}},
        {"RLE8 the end of the data ends the bitmap", kRle8, 4, 3, {4, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9}},
        {"RLE4 runs alternate the byte's two pixels",
         kRle4,
         5,
         2,
         {5, 0x12, 0, 0, 4, 0x34, 0, 1},
         {3, 4, 3, 4, 0, 1, 2, 1, 2, 1}},
        {"RLE4 absolute runs: odd byte count padded, even not",
         kRle4,
         5,
         2,
         {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1},
         {10, 11, 12, 0, 0, 1, 2, 3, 4, 5}},
        {"RLE4 delta", kRle4, 5, 2, {0, 2, 1, 1, 2, 0x77, 0, 1}, {0, 7, 7, 0, 0, 0, 0, 0, 0, 0}},
        // Rows are encoded with the padding of their stored form: 3 pixels at
        // 8 bits are stored in 4 bytes, 5 pixels at 4 bits in 4 bytes (8 pixels).
        {"RLE8 a run into the row's padding drops those pixels",
         kRle8,
         3,
         2,
         {4, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
         {1, 2, 3, 9, 9, 9}},
        {"RLE4 a run into the row's padding drops those pixels",
         kRle4,
         5,
         2,
         {8, 0x12, 0, 1},
         {0, 0, 0, 0, 0, 1, 2, 1, 2, 1}},
    };
}

TEST(BmpReaderRunLength, DecodesRunsAbsoluteRunsEscapesInBothForms) {
    for (const RleCase& c : RleCases()) {
        // Must equal the palette that RleBitmap writes when no colour count is passed, which is
        // the case in this test.
        const std::vector<TColor> palette = TestPalette(c.compression == kRle4 ? 16 : 256);
        const Bitmap expected = ExpectedBitmap(c.width, c.height, [&](std::int32_t x, std::int32_t y) {
            return palette[c.indices[std::size_t(y * c.width + x)]];
        });
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (file ? " (file)" : " (resource)"));
            EXPECT_EQ(ReadBmp(RleBitmap(c.compression, c.width, c.height, c.encoded, file), file), expected);
        }
    }
}

TEST(BmpReaderRunLength, MalformedEncodingsThrowAMessageNamingTheProblem) {
    // Captures by value, since the returned function runs after this call is over. The images are
    // 4 x 3 here and 5 x 2 for rle4, sides that the expected messages repeat.
    auto rle8 = [](Bytes encoded, std::uint32_t colorsUsed = 0) {
        return [=] { return RleBitmap(kRle8, 4, 3, encoded, false, colorsUsed); };
    };
    auto rle4 = [](Bytes encoded) { return [=] { return RleBitmap(kRle4, 5, 2, encoded); }; };
    // Leaves the pixel data out, so the refusal has to come from the header fields alone.
    auto header = [](std::uint32_t compression, std::uint16_t bpp, std::int32_t height) {
        return [=] {
            BmpWriter w = SmallIndexed();
            w.compression = compression;
            w.bitsPerPixel = bpp;
            w.height = height;
            w.palette = TestPalette(1u << bpp);
            w.values.clear();
            return w.Dib();
        };
    };
    // Rows in the messages count from the bottom, the first stored row being 0. RLE4 rows of 5
    // pixels are padded to 8, so a run of 8 would pass and 9 is the first to fail; likewise 8
    // literal pixels from column 1 reach 9. A delta may reach row 3 of the 4 x 3 image, but the
    // run that follows it fails.
    const MalformedCase cases[] = {
        {"run past the end of the row", rle8({5, 1}), false,
         "Bitmap run of 5 pixels at row 0, column 0 passes the edge of the 4 x 3 image"},
        {"run after the last row", rle8({0, 2, 0, 3, 1, 1}), false,
         "Bitmap run of 1 pixels at row 3, column 0 passes the edge of the 4 x 3 image"},
        {"run after an end of line on the last row", rle8({0, 0, 0, 0, 0, 0, 2, 2}), false,
         "Bitmap run of 2 pixels at row 3, column 0 passes the edge"},
        {"absolute run past the end of the row", rle8({2, 1, 0, 3, 1, 2, 3, 0}), false,
         "Bitmap absolute run of 3 pixels at row 0, column 2 passes the edge of the 4 x 3 image"},
        {"delta past the right edge", rle8({0, 2, 5, 0}), false,
         "Bitmap run-length delta by 5, 0 from row 0, column 0 leaves the 4 x 3 image"},
        {"delta past the top", rle8({1, 1, 0, 2, 0, 4}), false,
         "Bitmap run-length delta by 0, 4 from row 0, column 1 leaves the 4 x 3 image"},
        {"delta cut short", rle8({0, 2, 1}), false, "Bitmap run-length delta is cut short"},
        {"absolute run cut short", rle8({0, 4, 1, 2}), false, "Bitmap absolute run at row 0 is cut short"},
        {"RLE4 run past the row's padding", rle4({9, 0x11}), false,
         "Bitmap run of 9 pixels at row 0, column 0 passes the edge of the 5 x 2 image"},
        {"RLE4 absolute run past the row's padding", rle4({1, 0x10, 0, 8, 0x12, 0x34, 0x56, 0x78}), false,
         "Bitmap absolute run of 8 pixels at row 0, column 1 passes the edge"},
        {"RLE4 delta past the row's padding", rle4({0, 2, 9, 0}), false,
         "Bitmap run-length delta by 9, 0 from row 0, column 0 leaves the 5 x 2 image"},
        {"index beyond the colours used", rle8({1, 200}, 16), false,
         "Bitmap palette index 200 is outside its 16 colours"},
        {"RLE8 at 4 bits per pixel", header(kRle8, 4, 2), false,
         "Bitmap compression 1 is not supported at 4 bits per pixel"},
        {"RLE4 at 8 bits per pixel", header(kRle4, 8, 2), false,
         "Bitmap compression 2 is not supported at 8 bits per pixel"},
        {"top-down rows", header(kRle8, 8, -2), false,
         "Run-length bitmap height -2 is negative: such bitmaps are stored bottom-up"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadBmp(c.data(), c.withFileHeader);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            // Looks for a fragment, so a case may leave out the end of a long message.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A run-length bitmap's size is not bound to its length: a few bytes may
// declare any size. Up to the largest side it is read (each skipped pixel
// has the palette's first colour); past it, in either direction and in
// either form, it is refused before its pixels are allocated.
TEST(BmpReaderRunLength, TheDeclaredSizeIsCheckedBeforeThePixelsAreAllocated) {
    // A valid encoding by itself, so in the refused cases below the declared size is the only
    // thing that can be at fault.
    const Bytes endOfBitmap = {0, 1};
    for (bool file : {false, true}) {
        for (std::uint32_t compression : {kRle8, kRle4}) {
            SCOPED_TRACE(std::string(compression == kRle8 ? "RLE8" : "RLE4") + (file ? " file" : " resource"));
            const Bitmap largest =
                ReadBmp(RleBitmap(compression, kMaxBitmapSide, kMaxBitmapSide, {5, 0x11, 0, 1}, file), file);
            ASSERT_EQ(largest.Width(), kMaxBitmapSide);
            ASSERT_EQ(largest.Height(), kMaxBitmapSide);
            const std::vector<TColor> palette = TestPalette(compression == kRle8 ? 256 : 16);
            // Pixels that the encoding does not reach keep index 0, so they show this colour.
            const TColor first = palette[0];
            // The run's byte 0x11 is index 17 in RLE8, two pixels of index 1 in RLE4.
            EXPECT_EQ(largest.Pixel(0, kMaxBitmapSide - 1), palette[compression == kRle8 ? 0x11 : 1]);
            // The run covers columns 0 to 4 of the bottom row, so column 5 is the first one left
            // out.
            EXPECT_EQ(largest.Pixel(5, kMaxBitmapSide - 1), first);
            // The corner farthest from the start, which shows that the rows beyond the encoded
            // data are filled as well.
            EXPECT_EQ(largest.Pixel(kMaxBitmapSide - 1, 0), first);

            // One pixel too many in each direction, both sides too large, and the largest width
            // the field can hold with a single row.
            const struct {
                std::int32_t width, height;
            } refused[] = {{kMaxBitmapSide + 1, 1}, {1, kMaxBitmapSide + 1}, {8000, 8000}, {INT32_MAX, 1}};
            for (auto [width, height] : refused) {
                const std::string size = std::to_string(width) + " x " + std::to_string(height);
                SCOPED_TRACE(size);
                try {
                    ReadBmp(RleBitmap(compression, width, height, endOfBitmap, file), file);
                    ADD_FAILURE() << "no error";
                } catch (const EInvalidGraphic& e) {
                    // Compares the whole message, so the size check must come first and give the
                    // same text for both forms.
                    EXPECT_EQ(std::string(e.what()), "Bitmap size " + size + " is larger than 2048 x 2048");
                }
            }
        }
    }
}

// Cut anywhere, an encoding gives either a whole bitmap or the reader's own
// error (a sanitizer build also sees any write outside the image).
TEST(BmpReaderRunLength, EveryTruncationReadsOrFailsCleanly) {
    for (const RleCase& c : RleCases()) {
        const Bytes full = RleBitmap(c.compression, c.width, c.height, c.encoded);
        for (std::size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(size));
            const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(size));
            // Either outcome passes: a cut in the header or palette has to throw, while a cut
            // between two codes can still give a bitmap, as the end of the data ends it. An
            // exception of another type escapes and fails the test.
            try {
                const Bitmap b = ReadBmp(cut, false);
                // A shortened encoding may lose pixels but must not change the declared sides.
                EXPECT_EQ(b.Width(), c.width);
                EXPECT_EQ(b.Height(), c.height);
            } catch (const EInvalidGraphic&) {
            }
        }
    }
}

// An 8-bit bitmap that ImageMagick wrote run-length encoded
// (convert ... -compress RLE BMP3:) and the same image it wrote plain.
TEST(BmpReaderRunLength, AFileFromImageMagickReadsLikeItsPlainTwin) {
    // QUORVEL_TEST_DATA must be defined as a string literal naming the folder that holds both
    // files.
    const Bitmap encoded = ReadBmpFile(std::string(QUORVEL_TEST_DATA) + "/rle8_imagemagick.bmp");
    const Bitmap plain = ReadBmpFile(std::string(QUORVEL_TEST_DATA) + "/rle8_imagemagick_plain.bmp");
    // The fixed sides make sure the comparison below is not between two wrongly read images of
    // another size. As 37 is not a multiple of 4, the rows also have padding.
    EXPECT_EQ(encoded.Width(), 37);
    EXPECT_EQ(encoded.Height(), 11);
    EXPECT_EQ(encoded, plain);
}

// ---- files ----

class BmpFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart whether they run in one process or in
        // several at once.
        folder_ = std::filesystem::temp_directory_path() /
                  ("bmp_reader_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const Bytes& data) {
        const std::string path = (folder_ / name).string();
        // The temporary stream is closed at the end of the statement, so the data is on file
        // before the path is handed to the reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path;
    }

    // Returns the text of the error, or "no error", which matches none of the expected messages,
    // so a read that wrongly succeeds fails the check.
    static std::string MessageOf(const std::string& path) {
        try {
            ReadBmpFile(path);
        } catch (const EInvalidGraphic& e) {
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path folder_;
};

TEST_F(BmpFile, ReadsTheSameBitmapAsFromMemory) {
    const Bytes data = SmallIndexed().File();
    // The name is in capitals and plays no part in the result; the content decides, as it does
    // from memory.
    EXPECT_EQ(ReadBmpFile(Write("Img3.BMP", data)), ReadBmp(data, true));
}

TEST_F(BmpFile, FailuresNameTheFile) {
    const std::string missing = (folder_ / "Img7.BMP").string();
    EXPECT_NE(MessageOf(missing).find("Cannot open bitmap file " + missing), std::string::npos);

    const std::string folder = (folder_ / "Img8.BMP").string();
    // A folder exists and on some systems can even be opened like a file, so checking that the
    // path opens is not enough to recognise it.
    std::filesystem::create_directory(folder);
    EXPECT_NE(MessageOf(folder).find(folder + ": it is a folder"), std::string::npos);

    const std::string empty = Write("Img9.BMP", {});
    // Errors found in the content keep the wording used for memory and gain the path in brackets.
    EXPECT_EQ(MessageOf(empty), "Not a bitmap file (" + empty + ")");

    Bytes cut = SmallIndexed().File();
    // Drops one byte of the last row's padding, so the header is valid and the error arises only
    // at the pixels.
    cut.pop_back();
    const std::string truncated = Write("Img10.BMP", cut);
    EXPECT_EQ(MessageOf(truncated), "Bitmap data is truncated (" + truncated + ")");
}

}  // namespace
}  // namespace desktop
