/*
 * Gives access to the frames, moo, icon and picture embedded in the program. Lookups return spans
 * over the embedded bytes without copying them, and nullopt for an unknown number or name. Only
 * the window icon is converted: IconArgb has DecodeIcon build its pixels on the first call and
 * keeps them.
 */
#include "app/resources/builtin_resources.h"

#include <vector>

#include "embedded_files.h"

namespace quorvel {

namespace {

struct FrameEntry {
    std::int32_t id;
    const std::span<const std::uint8_t>* data;
};

const FrameEntry kFrames[] = {
    {1, &embedded::frame_1},     {2, &embedded::frame_2},     {3, &embedded::frame_3},
    {4, &embedded::frame_4},     {100, &embedded::frame_100}, {101, &embedded::frame_101},
    {102, &embedded::frame_102}, {103, &embedded::frame_103}, {104, &embedded::frame_104},
};

constexpr std::int32_t kMooId = 1;

// Lowest byte first: 30 00 00 00 in hexadecimal gives 48. The caller must make sure that four
// bytes exist from `at` on.
std::uint32_t Read32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

// Decodes the icon image (8-bit colours bottom-up, then the AND mask) into
// the layout _NET_WM_ICON wants.
std::vector<unsigned long> DecodeIcon(std::span<const std::uint8_t> ico) {
    const std::uint32_t width = Read32(ico, 4);
    // The stored height counts the colour rows and the mask rows together: 96 for an icon 48
    // pixels high.
    const std::uint32_t height = Read32(ico, 8) / 2;
    const std::size_t palette = 40;
    const std::size_t pixels = palette + 256 * 4;
    const std::size_t colourStride = (width + 3) / 4 * 4;
    // Rows of both parts are padded to four bytes. At 48 x 48 the colours start at 40 + 1024 =
    // 1064 with 48 bytes a row, and the mask at 1064 + 2304 = 3368 with 8 bytes a row.
    const std::size_t mask = pixels + colourStride * height;
    const std::size_t maskStride = (width + 31) / 32 * 4;
    std::vector<unsigned long> argb = {width, height};
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t row = height - 1 - y;  // stored bottom-up
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t entry = ico[pixels + row * colourStride + x];
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in the row's second byte.
            const bool clear = ico[mask + row * maskStride + x / 8] & (0x80 >> (x % 8));
            const std::size_t c = palette + std::size_t(entry) * 4;
            // Palette entries are stored blue, green, red.
            const unsigned long rgb = (unsigned long)ico[c + 2] << 16 | (unsigned long)ico[c + 1] << 8 | ico[c];
            argb.push_back(clear ? 0ul : (0xFF000000ul | rgb));
        }
    }
    return argb;
}

}  // namespace

std::optional<std::int32_t> ResourceNumber(const std::string& name) {
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    // 64 bits, so that the next digit cannot overflow before the limit is tested.
    std::int64_t value = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return std::nullopt;  // no resource has such a number
    }
    return std::int32_t(value);
}

std::optional<std::span<const std::uint8_t>> BuiltinResources::FindBitmap(std::int32_t id) const {
    for (const FrameEntry& frame : kFrames)
        if (frame.id == id) return *frame.data;
    return std::nullopt;
}

// A malformed name gives nullopt, which never equals kMooId, so it ends as not found.
std::optional<std::span<const std::uint8_t>> BuiltinResources::FindRcData(const std::string& name) const {
    // An empty moo is the placeholder of a build without the sound generator.
    if (ResourceNumber(name) == kMooId && !embedded::moo_wav.empty()) return embedded::moo_wav;
    return std::nullopt;
}

std::span<const std::uint8_t> IconImage() { return embedded::icon_image; }

std::span<const std::uint8_t> IconPng() { return embedded::icon_png; }

std::span<const unsigned long> IconArgb() {
    // Static, because the returned span points into this vector and must outlive the call.
    static const std::vector<unsigned long> argb = DecodeIcon(embedded::icon_image);
    return argb;
}

std::span<const std::uint8_t> InfoPictureDib() { return embedded::info_picture; }

}  // namespace quorvel
