// The built-in frames, icon and picture, checked byte by byte against the
// layout the engine and the platforms rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "app/resources/builtin_resources.h"

namespace {

using quorvel::BuiltinResources;
using Bytes = std::span<const std::uint8_t>;

// Checks the built-in resources as raw bytes, with small decoders in place of an image library.
// U32 and U16 read little-endian header fields, PaletteEntry and Pixel turn palette and pixel
// positions into offsets, and kFrames holds the expected shape of each frame. The frame tests run
// once per row of that table and assert the total size before they index, since the spans do no
// bounds checks. The other tests cover the shared palette, the icon in its three forms, the info
// picture and the lookup of the sound by name.
std::uint32_t U32(Bytes d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}
std::uint16_t U16(Bytes d, std::size_t at) { return std::uint16_t(d[at] | d[at + 1] << 8); }

struct Rgb {
    int r, g, b;
};
// Palette entry n of an 8-bit DIB as red, green, blue.
Rgb PaletteEntry(Bytes d, int n) {
    // The palette follows the 40-byte header, four bytes an entry, stored blue, green, red, zero.
    // Entry 250 thus starts at 40 + 1000 = 1040.
    const std::size_t at = 40 + std::size_t(n) * 4;
    return {d[at + 2], d[at + 1], d[at]};
}

// `stride` is the width rounded up to a multiple of 4, as DIB rows require, and `bytes` is 40 +
// 1024 + stride * height. `bottomMarkerX` is the column of the single black pixel in the bottom
// row.
struct FrameCase {
    std::int32_t id;
    int width, height, stride;
    std::size_t bytes;
    int bottomMarkerX;
};

// Frame 2 as an example: width 81 gives stride 84, 84 * 41 = 3444 pixel bytes, and with 1064 bytes
// of header and palette that makes 4508. The marker columns equal the anchors that MateTest gives
// its cow-sized frames, so a change here belongs there too.
const FrameCase kFrames[] = {
    {1, 72, 41, 72, 4016, 34},   {2, 81, 41, 84, 4508, 34},   {3, 81, 42, 84, 4592, 35},
    {4, 76, 42, 76, 4256, 30},   {100, 49, 42, 52, 3248, 24}, {101, 49, 42, 52, 3248, 24},
    {102, 49, 42, 52, 3248, 25}, {103, 49, 42, 52, 3248, 24}, {104, 49, 42, 52, 3248, 24},
};

// These are palette indices, not colours. Comparing indices is enough because the palette test
// shows that only entry 0 is black and only entry 250 is the background green.
constexpr int kBlack = 0;
constexpr int kBackground = 250;
constexpr int kMouthRed = 249;

// Pixel (x, y) counted from the top of the frame as shown.
int Pixel(Bytes d, const FrameCase& f, int x, int y) {
    // Rows are stored bottom-up, so the top row lies last. In frame 1, y = 0 is stored row 40, at
    // 1064 + 40 * 72 = 3944. x may run past the width up to the stride, which is how the padding
    // is read.
    return d[40 + 1024 + std::size_t(f.height - 1 - y) * f.stride + x];
}

class FrameTest : public testing::TestWithParam<FrameCase> {
protected:
    // ASSERT cannot be used in a function that returns a value, so a missing frame yields an empty
    // span, and the size assertion in each test then stops it. The span outlives the temporary
    // BuiltinResources, so the bytes must not belong to that object.
    Bytes Frame() const {
        const auto found = BuiltinResources().FindBitmap(GetParam().id);
        EXPECT_TRUE(found.has_value());
        return found.value_or(Bytes{});
    }
};

TEST_P(FrameTest, HeaderDescribesAn8BitBottomUpBitmap) {
    const FrameCase& f = GetParam();
    const Bytes d = Frame();
    ASSERT_EQ(d.size(), f.bytes);
    EXPECT_EQ(U32(d, 0), 40u);
    EXPECT_EQ(std::int32_t(U32(d, 4)), f.width);
    EXPECT_EQ(std::int32_t(U32(d, 8)), f.height);  // positive: rows bottom-up
    EXPECT_EQ(U16(d, 12), 1);
    EXPECT_EQ(U16(d, 14), 8);
    // Zero means uncompressed, so the fixed stride and the offsets in Pixel hold.
    EXPECT_EQ(U32(d, 16), 0u);
    EXPECT_EQ(U32(d, 20), std::uint32_t(f.stride * f.height));
    // Resolution in pixels per metre, across and down; 3780 comes to about 96 per inch.
    EXPECT_EQ(U32(d, 24), 3780u);
    EXPECT_EQ(U32(d, 28), 3780u);
    // Zero colours used and zero important ones mean the full 256 entries for 8 bits, which the
    // 1024 palette bytes depend on.
    EXPECT_EQ(U32(d, 32), 0u);
    EXPECT_EQ(U32(d, 36), 0u);
    EXPECT_EQ(40u + 1024u + std::size_t(f.stride) * f.height, f.bytes);
    // Frames whose width is already a multiple of 4, such as 72 and 76, have no padding and skip
    // the inner loop; a 49-wide frame has three bytes a row.
    for (int y = 0; y < f.height; ++y)
        for (int x = f.width; x < f.stride; ++x)
            EXPECT_EQ(Pixel(d, f, x, y), 0) << "row padding at " << x << "," << y;
}

TEST_P(FrameTest, MarkersAreTheOnlyBlackInColumnZeroAndTheBottomRow) {
    const FrameCase& f = GetParam();
    const Bytes d = Frame();
    ASSERT_EQ(d.size(), f.bytes);
    // The row just above the bottom one. The bottom row holds the column marker, so the drawing's
    // lowest row is height - 2.
    const int ground = f.height - 2;
    for (int y = 0; y < f.height; ++y)
        EXPECT_EQ(Pixel(d, f, 0, y), y == ground ? kBlack : kBackground) << "column 0, row " << y;
    for (int x = 0; x < f.width; ++x)
        EXPECT_EQ(Pixel(d, f, x, f.height - 1), x == f.bottomMarkerX ? kBlack : kBackground)
            << "bottom row, column " << x;
    // All four corners are background, so mirroring keeps (0,0) transparent.
    EXPECT_EQ(Pixel(d, f, f.width - 1, 0), kBackground);
    EXPECT_EQ(Pixel(d, f, f.width - 1, f.height - 1), kBackground);
}

TEST_P(FrameTest, HoovesStandOnTheGroundLine) {
    const FrameCase& f = GetParam();
    const Bytes d = Frame();
    ASSERT_EQ(d.size(), f.bytes);
    // The drawing's outline reaches the marker row and nothing lies below it but the marker.
    int outlineOnGround = 0;
    // Starts at column 1 because the marker in column 0 is black on this same row and would be
    // counted as outline.
    for (int x = 1; x < f.width; ++x) outlineOnGround += Pixel(d, f, x, f.height - 2) == kBlack;
    EXPECT_GT(outlineOnGround, 4);
}

TEST_P(FrameTest, UsesOnlyTheCowsColours) {
    const FrameCase& f = GetParam();
    const Bytes d = Frame();
    ASSERT_EQ(d.size(), f.bytes);
    std::set<int> allowed = {0, 7, 9, 20, 73, 81, 82, 103, 135, 224, 250, 255};
    // Only frame 104 may use the red entry, and the check at the end demands that it does.
    if (f.id == 104) allowed.insert(kMouthRed);
    std::set<int> used;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) used.insert(Pixel(d, f, x, y));
    for (int entry : used) EXPECT_TRUE(allowed.count(entry)) << "frame uses palette entry " << entry;
    if (f.id == 104) {
        EXPECT_TRUE(used.count(kMouthRed)) << "the mooing cow shows the inside of its mouth";
    }
}

// The test names come from the ids; googletest needs them unique, so no two rows of kFrames may
// share an id.
INSTANTIATE_TEST_SUITE_P(AllFrames, FrameTest, testing::ValuesIn(kFrames),
                         [](const auto& test) { return "Frame" + std::to_string(test.param.id); });

TEST(FramePalette, IsSharedAndHoldsTheColoursTheDrawingsNeed) {
    const BuiltinResources resources;
    const Bytes first = *resources.FindBitmap(1);
    for (const FrameCase& f : kFrames) {
        const Bytes d = *resources.FindBitmap(f.id);
        // Compares all 256 entries of 4 bytes, so the checks below need to look at the first
        // frame's palette only.
        EXPECT_TRUE(std::equal(d.begin() + 40, d.begin() + 40 + 1024, first.begin() + 40)) << "frame " << f.id;
    }
    struct Entry {
        int n, r, g, b;
    };
    const Entry expected[] = {
        // the static system colours at both ends
        {0, 0, 0, 0},
        {1, 128, 0, 0},
        {7, 192, 192, 192},
        {8, 192, 220, 192},
        {9, 166, 202, 240},
        {246, 255, 251, 240},
        {248, 128, 128, 128},
        {249, 255, 0, 0},
        {250, 0, 255, 0},
        {252, 0, 0, 255},
        {255, 255, 255, 255},
        // the drawing colours
        {20, 128, 64, 0},
        {73, 32, 32, 64},
        {81, 32, 64, 64},
        {82, 64, 64, 64},
        {103, 224, 128, 64},
        {135, 224, 0, 128},
        {224, 0, 128, 192},
    };
    for (const Entry& e : expected) {
        const Rgb c = PaletteEntry(first, e.n);
        EXPECT_EQ(c.r, e.r) << "entry " << e.n;
        EXPECT_EQ(c.g, e.g) << "entry " << e.n;
        EXPECT_EQ(c.b, e.b) << "entry " << e.n;
    }
    // Checks both ways: entries 0 and 250 have these colours and no other entry does. A second
    // black or green would make a match by colour ambiguous.
    for (int n = 0; n < 256; ++n) {
        const Rgb c = PaletteEntry(first, n);
        const bool black = c.r == 0 && c.g == 0 && c.b == 0;
        const bool green = c.r == 0 && c.g == 255 && c.b == 0;
        EXPECT_EQ(black, n == 0) << "entry " << n;
        EXPECT_EQ(green, n == kBackground) << "entry " << n;
        EXPECT_EQ(first[40 + n * 4 + 3], 0) << "entry " << n;
    }
}

TEST(Bitmaps, OnlyTheNineFramesExist) {
    const BuiltinResources resources;
    // Takes the ids next to both runs, 0 and 5 around 1 to 4, 99 and 105 around 100 to 104,
    // besides a negative and a large one.
    for (std::int32_t id : {0, 5, 99, 105, -1, 1000}) EXPECT_FALSE(resources.FindBitmap(id)) << id;
}

TEST(Icon, IsA48By48ImageWithPaletteAndMask) {
    const Bytes ico = quorvel::IconImage();
    ASSERT_EQ(ico.size(), 3752u);
    EXPECT_EQ(U32(ico, 0), 40u);
    EXPECT_EQ(U32(ico, 4), 48u);
    EXPECT_EQ(U32(ico, 8), 96u);  // colour image and mask
    EXPECT_EQ(U16(ico, 12), 1);
    EXPECT_EQ(U16(ico, 14), 8);
    // The mask has one bit a pixel: 48 bits are 6 bytes, padded to 8 a row. That gives 40 + 1024 +
    // 2304 + 384 = 3752.
    EXPECT_EQ(40u + 1024u + 48u * 48u + 8u * 48u, ico.size());
    // Same palette as the frames.
    const Bytes frame = *BuiltinResources().FindBitmap(1);
    EXPECT_TRUE(std::equal(ico.begin() + 40, ico.begin() + 1064, frame.begin() + 40));
    // The mask's top-left corner is transparent, its middle opaque; its padding bytes are zero.
    const std::size_t mask = 40 + 1024 + 48 * 48;
    // The mask is bottom-up too, with the leftmost pixel in the highest bit. For (24, 24) that is
    // stored row 23, byte 3, bit 7. A set bit means transparent.
    const auto maskBit = [&](int x, int y) {
        return (ico[mask + std::size_t(47 - y) * 8 + x / 8] >> (7 - x % 8)) & 1;
    };
    EXPECT_EQ(maskBit(0, 0), 1);
    EXPECT_EQ(maskBit(24, 24), 0);
    for (int row = 0; row < 48; ++row) {
        EXPECT_EQ(ico[mask + row * 8 + 6], 0);
        EXPECT_EQ(ico[mask + row * 8 + 7], 0);
    }
}

TEST(Icon, ArgbMatchesTheIconImage) {
    const auto argb = quorvel::IconArgb();
    ASSERT_EQ(argb.size(), 2u + 48u * 48u);
    EXPECT_EQ(argb[0], 48ul);
    EXPECT_EQ(argb[1], 48ul);
    EXPECT_EQ(argb[2], 0ul) << "top-left corner is transparent";
    // Two words of width and height come first, then the rows from the top, so this pixel is word
    // 2 + 1152 + 24 = 1178. Its highest byte is the alpha.
    const unsigned long centre = argb[2 + 24 * 48 + 24];
    EXPECT_EQ(centre >> 24, 0xFFul) << "the face is opaque";
    // The icon image stores its rows bottom-up: the ARGB top row is its last colour row.
    const Bytes ico = quorvel::IconImage();
    const std::size_t pixels = 40 + 1024;
    for (int x = 0; x < 48; ++x) {
        const int entry = ico[pixels + 47 * 48 + x];
        const Rgb c = PaletteEntry(ico, entry);
        const unsigned long px = argb[2 + x];
        // A transparent pixel is 0 throughout and carries no colour to compare; for the others the
        // mask drops the alpha byte.
        if (px != 0) {
            EXPECT_EQ(px & 0xFFFFFFul, (unsigned long)(c.r << 16 | c.g << 8 | c.b)) << x;
        }
    }
}

TEST(Icon, PngHasSignatureAndSize) {
    const Bytes png = quorvel::IconPng();
    // The signature takes 8 bytes and the IHDR chunk 25 (length, type, 13 data bytes, checksum),
    // so a real file is longer than 33.
    ASSERT_GT(png.size(), 33u);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // PNG numbers are big-endian, so U32 would read them the wrong way round.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 48);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 48);
    // The file ends with the IEND chunk, whose type is followed only by a 4-byte checksum.
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

TEST(InfoPicture, Is148By100At24BitsOnWhite) {
    const Bytes d = quorvel::InfoPictureDib();
    // 148 * 3 = 444 is already a multiple of 4, so the rows have no padding. At 24 bits there is
    // no palette, and the pixels start right after the header.
    const std::size_t stride = 148 * 3;
    ASSERT_EQ(d.size(), 40u + stride * 100u);
    EXPECT_EQ(U32(d, 4), 148u);
    EXPECT_EQ(U32(d, 8), 100u);
    EXPECT_EQ(U16(d, 14), 24);
    EXPECT_EQ(U32(d, 20), stride * 100u);
    const std::size_t topLeft = 40 + 99 * stride;  // rows bottom-up
    EXPECT_EQ(d[topLeft], 255);
    EXPECT_EQ(d[topLeft + 1], 255);
    EXPECT_EQ(d[topLeft + 2], 255);
    // The box draws the picture transparent: its bottom-left pixel's colour
    // is left out. That colour is the box's white, so nothing of the
    // drawing (the meadow's green) goes missing.
    const std::size_t bottomLeft = 40;
    EXPECT_EQ(d[bottomLeft], 255);
    EXPECT_EQ(d[bottomLeft + 1], 255);
    EXPECT_EQ(d[bottomLeft + 2], 255);
}

struct NameCase {
    const char* name;
    bool isMoo;
};

TEST(RcData, NamesTheMooOnlyByHashAndItsNumber) {
    const NameCase cases[] = {
        {"#1", true},           {"#01", true}, {"#0001", true}, {"1", false},   {"#2", false},  {"#x", false},
        {"#", false},           {"", false},   {"#1x", false},  {"#-1", false}, {"#+1", false}, {"# 1", false},
        {"#4294967297", false},  // would be 1 if the number wrapped round
    };
    const BuiltinResources resources;
    for (const NameCase& c : cases) {
        const auto found = resources.FindRcData(c.name);
        EXPECT_EQ(found.has_value(), c.isMoo) << '"' << c.name << '"';
        // Testing isMoo as well keeps a wrongly found name to the one failure above. The assertion
        // guards the reads: a WAV file has RIFF at 0, a 4-byte size, then WAVE at 8.
        if (found && c.isMoo) {
            ASSERT_GE(found->size(), 12u);
            EXPECT_EQ(std::string(found->begin(), found->begin() + 4), "RIFF");
            EXPECT_EQ(std::string(found->begin() + 8, found->begin() + 12), "WAVE");
        }
    }
}

TEST(RcData, ResourceNumberReadsDecimalDigitsOnly) {
    EXPECT_EQ(quorvel::ResourceNumber("#0"), 0);
    EXPECT_EQ(quorvel::ResourceNumber("#007"), 7);
    // The largest 32-bit signed value still counts. One more is refused, and so is a number too
    // long for 64 bits, instead of wrapping to some other id.
    EXPECT_EQ(quorvel::ResourceNumber("#2147483647"), 2147483647);
    EXPECT_EQ(quorvel::ResourceNumber("#2147483648"), std::nullopt);
    EXPECT_EQ(quorvel::ResourceNumber("#99999999999999999999999"), std::nullopt);
    EXPECT_EQ(quorvel::ResourceNumber("12"), std::nullopt);
}

}  // namespace
