/*
 * Turns a series of equally sized bitmaps into one animated file. A first pass checks the sizes
 * and collects the colours, because the shared colour table has to be written before any image.
 * Only then is the file opened and the screen, the loop marker and the pictures written in order.
 * Each picture is compared with its predecessor to find the part to store. The file wrapper closes
 * the handle on every path and turns library errors into exceptions.
 */
#include "tools/demo/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace demo {

namespace {

constexpr int kMaxColours = 256;
constexpr int kMaxDelay = 65535;  // the field's range, in 1/100 s

// The two members mirror each other: index[colours[i]] == i. Colours are numbered in the order
// they are first seen.
struct Palette {
    std::map<desktop::TColor, std::uint8_t> index;
    std::vector<desktop::TColor> colours;

    void Add(const desktop::Bitmap& image) {
        for (desktop::TColor c : image.Pixels()) {
            if (index.count(c)) continue;
            // Tested before inserting: 256 colours use the indices 0 to 255, and one more would
            // wrap in the 8-bit index.
            if (colours.size() == kMaxColours) throw std::runtime_error("the pictures hold more than 256 colours");
            index[c] = std::uint8_t(colours.size());
            colours.push_back(c);
        }
    }
};

// The rectangle where two pictures differ; a single pixel when they do not,
// as every picture needs an image to carry its delay.
desktop::TRect ChangedRect(const desktop::Bitmap* before, const desktop::Bitmap& after) {
    if (!before) return {0, 0, after.Width(), after.Height()};
    // Starts inside out so that the first differing pixel sets all four sides. Right and Bottom
    // are exclusive: differences at (3, 5) and (7, 6) give {3, 5, 8, 7}. Right is still 0 only
    // when nothing differed, since any difference makes it at least 1. Both pictures must have the
    // same size, which WriteGif checks.
    desktop::TRect r{after.Width(), after.Height(), 0, 0};
    for (std::int32_t y = 0; y < after.Height(); ++y)
        for (std::int32_t x = 0; x < after.Width(); ++x)
            if (before->Pixel(x, y) != after.Pixel(x, y)) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    if (r.Right == 0) return {0, 0, 1, 1};
    return r;
}

class GifFile {
public:
    explicit GifFile(const std::string& path) {
        int error = 0;
        // The false argument lets giflib overwrite an existing file.
        gif_ = EGifOpenFileName(path.c_str(), false, &error);
        if (!gif_) throw std::runtime_error("cannot write " + path + ": " + GifErrorString(error));
    }
    // Reached with an open handle when an exception cuts the writing short; the result is ignored,
    // as a destructor should not throw.
    ~GifFile() {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    GifFileType* operator->() { return gif_; }
    GifFileType* get() { return gif_; }

    void Check(int result, const char* what) {
        if (result != GIF_OK)
            throw std::runtime_error(std::string("giflib: ") + what + ": " + GifErrorString(gif_->Error));
    }
    void Close() {
        int error = 0;
        GifFileType* gif = gif_;
        // Cleared before closing, so that the destructor does not close the handle again if this
        // throws.
        gif_ = nullptr;
        if (EGifCloseFile(gif, &error) != GIF_OK)
            throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    }

private:
    GifFileType* gif_ = nullptr;
};

void PutLoopForever(GifFile& gif) {
    // Listed as single characters so that sizeof gives exactly the 11 bytes of the identifier,
    // without a terminating NUL.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
    gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), "loop extension");
    gif.Check(EGifPutExtensionBlock(gif.get(), sizeof application, application), "loop extension");
    gif.Check(EGifPutExtensionBlock(gif.get(), sizeof loop, loop), "loop extension");
    gif.Check(EGifPutExtensionTrailer(gif.get()), "loop extension");
}

}  // namespace

std::vector<int> GifDelays(const std::vector<std::int64_t>& delaysMs) {
    std::vector<int> delays;
    std::int64_t endMs = 0, shownCs = 0;
    for (std::int64_t delay : delaysMs) {
        endMs += delay;
        // Rounds the running end time, not the single delay. Three delays of 15 ms end at 2, 3 and
        // 5 units, giving 2, 1, 2; rounded one by one they would give 2, 2, 2.
        const std::int64_t endCs = (endMs + 5) / 10;
        delays.push_back(int(std::clamp<std::int64_t>(endCs - shownCs, 0, kMaxDelay)));
        // Adds the clamped value, so time cut off by the limit passes to the next picture: 700000
        // ms is 70000 units, of which 65535 are shown now and 4465 carry over.
        shownCs += delays.back();
    }
    return delays;
}

void WriteGif(const std::string& path, const std::vector<GifPicture>& pictures, int scale) {
    if (pictures.empty()) throw std::runtime_error("no pictures to write");
    if (scale < 1 || scale > 8) throw std::runtime_error("the scale must lie from 1 to 8");
    const std::int32_t width = pictures[0].image->Width(), height = pictures[0].image->Height();
    Palette palette;
    for (const GifPicture& p : pictures) {
        if (p.image->Width() != width || p.image->Height() != height)
            throw std::runtime_error("the pictures differ in size");
        palette.Add(*p.image);
    }
    // The table's size must be a power of two: 5 colours need 3 bits and 8 entries, and a single
    // colour still gets 2 entries.
    int bits = 1;
    while ((1 << bits) < int(palette.colours.size())) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
        const desktop::TColor c = palette.colours[i];  // $00BBGGRR
        map->Colors[i] = {GifByteType(c & 0xFF), GifByteType((c >> 8) & 0xFF), GifByteType((c >> 16) & 0xFF)};
    }

    std::vector<std::int64_t> delaysMs;
    for (const GifPicture& p : pictures) delaysMs.push_back(p.delayMs);
    const std::vector<int> delays = GifDelays(delaysMs);

    GifFile gif(path);
    // Set before the screen descriptor, which writes the header; the extensions used here need
    // GIF89a.
    EGifSetGifVersion(gif.get(), true);
    const int screen = EGifPutScreenDesc(gif.get(), width * scale, height * scale, bits, 0, map);
    // Freed before the result is checked, so a failure does not leak it.
    GifFreeMapObject(map);
    gif.Check(screen, "screen");
    PutLoopForever(gif);

    const desktop::Bitmap* before = nullptr;
    std::vector<GifPixelType> line;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const desktop::Bitmap& image = *pictures[i].image;
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;  // the next picture changes only its rectangle
        control.DelayTime = delays[i];
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The delay block has to come before the image it applies to.
        gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension), "delay");

        const desktop::TRect r = ChangedRect(before, image);
        // Rectangles are found in source pixels and scaled only here: {3, 5, 8, 7} at scale 2 is
        // placed at (6, 10), 10 wide and 4 high.
        gif.Check(EGifPutImageDesc(gif.get(), r.Left * scale, r.Top * scale, (r.Right - r.Left) * scale,
                                   (r.Bottom - r.Top) * scale, false, nullptr),
                  "image");
        line.resize(std::size_t((r.Right - r.Left) * scale));
        for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
            for (std::int32_t x = r.Left; x < r.Right; ++x)
                std::fill_n(line.begin() + (x - r.Left) * scale, scale, palette.index.at(image.Pixel(x, y)));
            // The row was widened above; writing it scale times makes it as much taller.
            for (int repeat = 0; repeat < scale; ++repeat)
                gif.Check(EGifPutLine(gif.get(), line.data(), int(line.size())), "pixels");
        }
        before = &image;
    }
    // Closed explicitly so that a failure while finishing the file is reported, which the
    // destructor would swallow.
    gif.Close();
}

}  // namespace demo
