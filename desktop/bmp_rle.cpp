// Run-length decoding of bitmap pixels. The encoding is a sequence of byte
// pairs: a count above 0 repeats the second byte's pixel(s); a count of 0
// starts an escape: 0 ends the line, 1 ends the bitmap, 2 moves by the next
// two bytes (right, up), and 3 or more copies that many pixels as they stand,
// padded to an even number of bytes. In RLE4 a byte holds two pixels, the
// high nibble first, and a repeated byte alternates its two pixels.
//
// Encoders (ImageMagick among them) encode each stored row whole, with the
// padding that rounds it up to four bytes, so a run may reach into that
// padding: those pixels are dropped. Past the padding a run is an error.
#include "desktop/bmp_rle.h"

#include <algorithm>
#include <string>

#include "desktop/errors.h"

namespace desktop {
namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

[[noreturn]] void Fail(const std::string& message) { throw EInvalidGraphic(message); }

class RleDecoder {
public:
    RleDecoder(std::span<const std::uint8_t> encoded, bool fourBit, std::span<const TColor> palette,
               Bitmap& bitmap)
        : in_(encoded),
          width_(bitmap.Width()),
          height_(bitmap.Height()),
          fourBit_(fourBit),
          storedWidth_(StoredWidth(width_, fourBit)),
          palette_(palette),
          bitmap_(bitmap) {}

    void Decode() {
        while (at_ + 2 <= in_.size()) {
            const std::uint8_t count = in_[at_++];
            const std::uint8_t value = in_[at_++];
            if (count != kEscape) {
                Run(count, value);
                continue;
            }
            switch (value) {
                case kEndOfLine:
                    x_ = 0;
                    ++row_;
                    break;
                case kEndOfBitmap: return;
                case kDelta: Delta(); break;
                default: Absolute(value);
            }
        }
    }

private:
    // Pixels in a stored row: the width rounded up to whole four-byte words.
    static std::int64_t StoredWidth(std::int32_t width, bool fourBit) {
        const std::int64_t bits = fourBit ? 4 : 8;
        return (std::int64_t(width) * bits + 31) / 32 * 32 / bits;
    }

    // Room for `count` pixels from the current place, in the current row.
    void RequireRoom(std::uint32_t count, const char* what) const {
        if (row_ >= height_ || std::int64_t(x_) + count > storedWidth_)
            Fail(std::string("Bitmap ") + what + " of " + std::to_string(count) + " pixels at row " +
                 std::to_string(row_) + ", column " + std::to_string(x_) + " passes the edge of the " +
                 std::to_string(width_) + " x " + std::to_string(height_) + " image");
    }

    // Stores a pixel; one in the row's padding is dropped.
    void Put(std::uint8_t index) {
        if (x_ < width_) bitmap_.SetPixel(x_, height_ - 1 - row_, Colour(index));
        ++x_;
    }

    TColor Colour(std::uint8_t index) const {
        if (index >= palette_.size())
            Fail("Bitmap palette index " + std::to_string(index) + " is outside its " +
                 std::to_string(palette_.size()) + " colours");
        return palette_[index];
    }

    std::uint8_t Nibble(std::uint8_t byte, std::uint32_t i) const { return i % 2 == 0 ? byte >> 4 : byte & 0xF; }

    void Run(std::uint8_t count, std::uint8_t value) {
        RequireRoom(count, "run");
        for (std::uint32_t i = 0; i < count; ++i) Put(fourBit_ ? Nibble(value, i) : value);
    }

    void Delta() {
        if (at_ + 2 > in_.size()) Fail("Bitmap run-length delta is cut short");
        const std::uint8_t right = in_[at_++];
        const std::uint8_t up = in_[at_++];
        if (std::int64_t(x_) + right > storedWidth_ || std::int64_t(row_) + up > height_)
            Fail("Bitmap run-length delta by " + std::to_string(right) + ", " + std::to_string(up) + " from row " +
                 std::to_string(row_) + ", column " + std::to_string(x_) + " leaves the " +
                 std::to_string(width_) + " x " + std::to_string(height_) + " image");
        x_ += right;
        row_ += up;
    }

    void Absolute(std::uint8_t count) {
        RequireRoom(count, "absolute run");
        const std::size_t bytes = fourBit_ ? (count + 1u) / 2 : count;
        const std::size_t padded = bytes + bytes % 2;
        if (at_ + bytes > in_.size()) Fail("Bitmap absolute run at row " + std::to_string(row_) + " is cut short");
        for (std::uint32_t i = 0; i < count; ++i) Put(fourBit_ ? Nibble(in_[at_ + i / 2], i) : in_[at_ + i]);
        at_ = std::min(at_ + padded, in_.size());  // the padding of the last run may be missing
    }

    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
    std::int32_t width_;
    std::int32_t height_;
    bool fourBit_;
    std::int64_t storedWidth_;
    std::int32_t x_ = 0;
    std::int32_t row_ = 0;  // from the bottom
    std::span<const TColor> palette_;
    Bitmap& bitmap_;
};

}  // namespace

void DecodeBmpRle(std::span<const std::uint8_t> encoded, std::uint32_t compression,
                  std::span<const TColor> palette, Bitmap& bitmap) {
    RleDecoder(encoded, compression == kBiRle4, palette, bitmap).Decode();
}

}  // namespace desktop
