// Reader for Windows bitmaps: .BMP files and the device-independent bitmaps
// that bitmap resources hold. Every size read from the data is checked
// against the data before it is used, in 64-bit arithmetic, so a malformed
// bitmap ends in EInvalidGraphic and never in a read outside the data.
#include "desktop/bmp_reader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "desktop/bmp_rle.h"
#include "desktop/errors.h"

namespace desktop {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The largest bitmap (32 bits per pixel at kMaxBitmapSide squared) is 16 MiB
// of pixels; a file may hold a little more (a gap before its pixels).
constexpr std::uintmax_t kMaxFileBytes = 32u * 1024 * 1024;

[[noreturn]] void Fail(const std::string& message) { throw EInvalidGraphic(message); }

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Little-endian reads that refuse to leave the data.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Size() const { return data_.size(); }

    void Require(std::uint64_t offset, std::uint64_t count) const {
        if (offset > data_.size() || count > data_.size() - offset) Fail("Bitmap data is truncated");
    }
    std::uint8_t U8(std::uint64_t offset) const {
        Require(offset, 1);
        return data_[Index(offset)];
    }
    std::uint16_t U16(std::uint64_t offset) const {
        Require(offset, 2);
        const std::size_t at = Index(offset);
        return std::uint16_t(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t U32(std::uint64_t offset) const {
        Require(offset, 4);
        const std::size_t at = Index(offset);
        return std::uint32_t(data_[at]) | (std::uint32_t(data_[at + 1]) << 8) |
               (std::uint32_t(data_[at + 2]) << 16) | (std::uint32_t(data_[at + 3]) << 24);
    }
    std::int32_t I32(std::uint64_t offset) const { return std::int32_t(U32(offset)); }
    const std::uint8_t* At(std::uint64_t offset) const { return data_.data() + Index(offset); }

private:
    // Offsets are worked out in 64 bits so that no sum can wrap; one that has
    // passed Require lies within the data, so it fits a size_t even where
    // that has 32 bits.
    static std::size_t Index(std::uint64_t offset) { return std::size_t(offset); }

    std::span<const std::uint8_t> data_;
};

// What the info header says, whichever of its versions the bitmap has.
struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // as stored: negative for top-down rows
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    bool coreFormat = false;  // 12-byte header: 3-byte palette entries
};

// One colour channel held in a 16- or 32-bit pixel.
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // mask >> shift

    static ChannelMask From(std::uint32_t mask) {
        ChannelMask channel;
        channel.mask = mask;
        if (mask == 0) return channel;
        while (((mask >> channel.shift) & 1u) == 0) ++channel.shift;
        channel.max = mask >> channel.shift;
        if ((channel.max & (channel.max + 1)) != 0) Fail("Bitmap colour mask " + Hex(mask) + " is not contiguous");
        return channel;
    }
    std::uint8_t Extract(std::uint32_t pixel) const {
        if (max == 0) return 0;
        std::uint64_t value = (pixel & mask) >> shift;
        return std::uint8_t((value * 255 + max / 2) / max);
    }
};

struct PixelFormat {
    ChannelMask red, green, blue;
};

DibHeader ReadDibHeader(const ByteReader& in, std::uint64_t at) {
    DibHeader header;
    header.headerSize = in.U32(at);
    switch (header.headerSize) {
        case kCoreHeaderSize:
            in.Require(at, kCoreHeaderSize);
            header.coreFormat = true;
            header.width = in.U16(at + 4);
            header.height = in.U16(at + 6);
            header.planes = in.U16(at + 8);
            header.bitsPerPixel = in.U16(at + 10);
            return header;
        case 40:
        case 52:
        case 56:
        case 108:
        case 124:
            in.Require(at, header.headerSize);
            header.width = in.I32(at + 4);
            header.height = in.I32(at + 8);
            header.planes = in.U16(at + 12);
            header.bitsPerPixel = in.U16(at + 14);
            header.compression = in.U32(at + 16);
            header.colorsUsed = in.U32(at + 32);
            return header;
        default: Fail("Bitmap header size " + std::to_string(header.headerSize) + " is not supported");
    }
}

bool IsRunLength(const DibHeader& header) {
    return header.compression == kBiRle8 || header.compression == kBiRle4;
}

void CheckHeader(const DibHeader& header) {
    if (header.planes != 1) Fail("Bitmap has " + std::to_string(header.planes) + " planes instead of 1");
    const std::uint16_t bpp = header.bitsPerPixel;
    const bool knownDepth =
        bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || (!header.coreFormat && (bpp == 16 || bpp == 32));
    if (!knownDepth) Fail("Bitmap depth of " + std::to_string(bpp) + " bits per pixel is not supported");
    const bool compressionFits =
        header.compression == kBiRgb || (header.compression == kBiBitfields && (bpp == 16 || bpp == 32)) ||
        (header.compression == kBiRle8 && bpp == 8) || (header.compression == kBiRle4 && bpp == 4);
    const bool knownCompression = header.compression == kBiBitfields || IsRunLength(header);
    if (!compressionFits)
        Fail("Bitmap compression " + std::to_string(header.compression) + " is not supported" +
             (knownCompression ? " at " + std::to_string(bpp) + " bits per pixel" : std::string()));
    if (IsRunLength(header) && header.height < 0)
        Fail("Run-length bitmap height " + std::to_string(header.height) +
             " is negative: such bitmaps are stored bottom-up");
    if (header.width < 0) Fail("Bitmap width " + std::to_string(header.width) + " is negative");
    // The height's sign gives the row order; INT32_MIN has no positive twin.
    if (header.height == INT32_MIN) Fail("Bitmap height " + std::to_string(header.height) + " is out of range");
    // Checked before anything is allocated: a run-length bitmap's size is
    // not bound to its length, so a few bytes could otherwise ask for
    // gigabytes.
    const std::int64_t rows = header.height < 0 ? -header.height : header.height;
    if (header.width > kMaxBitmapSide || rows > kMaxBitmapSide)
        Fail("Bitmap size " + std::to_string(header.width) + " x " + std::to_string(rows) + " is larger than " +
             std::to_string(kMaxBitmapSide) + " x " + std::to_string(kMaxBitmapSide));
}

PixelFormat ReadPixelFormat(const ByteReader& in, const DibHeader& header, std::uint64_t masksAt) {
    if (header.compression == kBiBitfields)
        return {ChannelMask::From(in.U32(masksAt)), ChannelMask::From(in.U32(masksAt + 4)),
                ChannelMask::From(in.U32(masksAt + 8))};
    if (header.bitsPerPixel == 16)  // 5-5-5
        return {ChannelMask::From(0x7C00), ChannelMask::From(0x03E0), ChannelMask::From(0x001F)};
    return {ChannelMask::From(0xFF0000), ChannelMask::From(0x00FF00), ChannelMask::From(0x0000FF)};
}

// Number of palette entries stored after the header (and its masks).
std::uint64_t PaletteCount(const DibHeader& header) {
    const std::uint64_t full = header.bitsPerPixel <= 8 ? (1ull << header.bitsPerPixel) : 0;
    if (header.coreFormat || header.colorsUsed == 0) return full;
    if (header.bitsPerPixel <= 8 && header.colorsUsed > full)
        Fail("Bitmap palette of " + std::to_string(header.colorsUsed) + " colours is too large for " +
             std::to_string(header.bitsPerPixel) + " bits per pixel");
    return header.colorsUsed;  // at 16 bits and more: an optional palette, skipped
}

std::vector<TColor> ReadPalette(const ByteReader& in, std::uint64_t at, std::uint64_t count,
                                std::uint64_t entrySize) {
    in.Require(at, count * entrySize);
    std::vector<TColor> palette;
    palette.reserve(std::size_t(count));  // within the data, checked above
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = in.At(at + i * entrySize);
        palette.push_back(RGB(entry[2], entry[1], entry[0]));  // stored blue, green, red
    }
    return palette;
}

[[noreturn]] void FailPaletteIndex(unsigned index, std::size_t colours) {
    Fail("Bitmap palette index " + std::to_string(index) + " is outside its " + std::to_string(colours) +
         " colours");
}

// Inline: it runs for every pixel of a paletted image.
inline TColor PaletteColour(const std::vector<TColor>& palette, unsigned index) {
    if (index >= palette.size()) FailPaletteIndex(index, palette.size());
    return palette[index];
}

void DecodeRow(const std::uint8_t* row, const DibHeader& header, const std::vector<TColor>& palette,
               const PixelFormat& format, Bitmap& bitmap, std::int32_t y) {
    const std::span<TColor> out = bitmap.MutableRow(y);
    const std::size_t width = out.size();
    // One loop for each depth: the depth is the same for every pixel.
    switch (header.bitsPerPixel) {
        case 1:
            for (std::size_t x = 0; x < width; ++x)
                out[x] = PaletteColour(palette, (row[x / 8] >> (7 - x % 8)) & 1u);
            break;
        case 4:
            for (std::size_t x = 0; x < width; ++x)
                out[x] = PaletteColour(palette, (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu);
            break;
        case 8:
            for (std::size_t x = 0; x < width; ++x) out[x] = PaletteColour(palette, row[x]);
            break;
        case 24:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row + x * 3;
                out[x] = RGB(p[2], p[1], p[0]);
            }
            break;
        case 16:
        case 32:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row + x * (header.bitsPerPixel / 8);
                std::uint32_t pixel = p[0] | (std::uint32_t(p[1]) << 8);
                if (header.bitsPerPixel == 32) pixel |= (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
                out[x] = RGB(format.red.Extract(pixel), format.green.Extract(pixel), format.blue.Extract(pixel));
            }
            break;
    }
}

// The encoded pixels run to the end of the data (a file's size field and the
// header's image size are not needed to find their end). Pixels the encoding
// skips have index 0.
Bitmap ReadRunLengthPixels(std::span<const std::uint8_t> encoded, const DibHeader& header,
                           const std::vector<TColor>& palette) {
    const std::int32_t width = std::int32_t(header.width);
    const std::int32_t height = std::int32_t(header.height);
    if (width == 0 || height == 0) return Bitmap(width, height);
    Bitmap bitmap(width, height, PaletteColour(palette, 0));
    DecodeBmpRle(encoded, header.compression, palette, bitmap);
    return bitmap;
}

}  // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> data, bool withFileHeader) {
    const ByteReader in(data);
    std::uint64_t headerAt = 0;
    std::uint64_t pixelOffset = 0;
    if (withFileHeader) {
        if (data.size() < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') Fail("Not a bitmap file");
        pixelOffset = in.U32(10);
        headerAt = kFileHeaderSize;
    }

    const DibHeader header = ReadDibHeader(in, headerAt);
    CheckHeader(header);

    // Masks follow a 40-byte header; the later headers hold them inside.
    std::uint64_t masksAt = headerAt + header.headerSize;
    std::uint64_t paletteAt = masksAt;
    if (header.compression == kBiBitfields) {
        if (header.headerSize == kInfoHeaderSize)
            paletteAt += 12;
        else
            masksAt = headerAt + kInfoHeaderSize;
    }
    const PixelFormat format = ReadPixelFormat(in, header, masksAt);

    const std::uint64_t entrySize = header.coreFormat ? 3 : 4;
    const std::uint64_t paletteCount = PaletteCount(header);
    const std::uint64_t paletteEnd = paletteAt + paletteCount * entrySize;
    if (withFileHeader) {
        if (pixelOffset > data.size())
            Fail("Bitmap pixel offset " + std::to_string(pixelOffset) + " lies outside the " +
                 std::to_string(data.size()) + "-byte file");
        if (pixelOffset < paletteEnd)
            Fail("Bitmap pixel offset " + std::to_string(pixelOffset) + " overlaps its header");
    } else {
        pixelOffset = paletteEnd;
    }
    std::vector<TColor> palette;
    if (header.bitsPerPixel <= 8) palette = ReadPalette(in, paletteAt, paletteCount, entrySize);

    const std::int32_t width = std::int32_t(header.width);
    const bool topDown = header.height < 0;
    const std::int32_t height = std::int32_t(topDown ? -header.height : header.height);
    // Within the data: checked above with a file header, and otherwise the
    // end of the palette, which a run-length image has and which was read.
    if (IsRunLength(header))
        return ReadRunLengthPixels(data.subspan(std::size_t(pixelOffset)), header, palette);
    const std::uint64_t stride = (std::uint64_t(width) * header.bitsPerPixel + 31) / 32 * 4;
    in.Require(pixelOffset, stride * std::uint64_t(height));

    Bitmap bitmap(width, height);
    if (bitmap.Empty()) return bitmap;  // a 0 x 2^31 image has no pixels to walk
    for (std::int32_t row = 0; row < height; ++row) {
        const std::int32_t y = topDown ? row : height - 1 - row;
        DecodeRow(in.At(pixelOffset + stride * std::uint64_t(row)), header, palette, format, bitmap, y);
    }
    return bitmap;
}

Bitmap ReadBmpFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) Fail("Cannot read bitmap file " + path + ": it is a folder");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) Fail("Cannot open bitmap file " + path + ": " + error.message());
    if (size > kMaxFileBytes) Fail("Bitmap file " + path + " is too large (" + std::to_string(size) + " bytes)");

    std::ifstream file(path, std::ios::binary);
    if (!file) Fail("Cannot open bitmap file " + path);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));  // at most kMaxFileBytes
    if (!file.read(reinterpret_cast<char*>(data.data()), std::streamsize(size)))
        Fail("Cannot read bitmap file " + path);

    try {
        return ReadBmp(data, true);
    } catch (const EInvalidGraphic& e) {
        Fail(std::string(e.what()) + " (" + path + ")");
    }
}

}  // namespace desktop
