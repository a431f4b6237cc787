#include "desktop/x11/frame_image.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace desktop::x11 {

namespace {

// A 32-bit visual's bits that are neither red, green nor blue hold the alpha.
unsigned long AlphaMaskOf(const Visual* visual, int depth) {
    if (depth != 32) return 0;
    return 0xFFFFFFFFul & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
}

// One byte a pixel, row by row: 1 where the shape covers the pixel.
std::vector<std::uint8_t> CoverageOf(const Region& shape, std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> covered(std::size_t(width) * std::size_t(height), 0);
    for (const TRect& r : shape.rects) {
        const std::int32_t left = std::max(r.Left, 0), right = std::min(r.Right, width);
        const std::int32_t top = std::max(r.Top, 0), bottom = std::min(r.Bottom, height);
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = left; x < right; ++x) covered[std::size_t(y) * std::size_t(width) + x] = 1;
    }
    return covered;
}

std::size_t HashOf(const Bitmap& frame) {
    const auto& pixels = frame.Pixels();
    const std::string_view bytes(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(TColor));
    return std::hash<std::string_view>{}(bytes) ^ (std::size_t(frame.Width()) << 1);
}

bool SameShape(const std::optional<Region>& kept, const Region* shape) { return shape ? kept == *shape : !kept; }

int NativeByteOrder() { return std::endian::native == std::endian::little ? LSBFirst : MSBFirst; }

}  // namespace

// Where a visual's channel mask lies: its lowest bit and its width.
FrameImage::Channel::Channel(unsigned long channelMask) : mask(channelMask) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
}

// Places an 8-bit channel value into the bits of the channel's mask.
unsigned long FrameImage::Channel::Place(unsigned value) const {
    if (mask == 0) return 0;
    const unsigned long scaled = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

FrameImage::FrameImage(Display* display, Visual* visual, int depth)
    : display_(display),
      visual_(visual),
      depth_(depth),
      alphaMask_(AlphaMaskOf(visual, depth)),
      red_(visual->red_mask),
      green_(visual->green_mask),
      blue_(visual->blue_mask) {
    kept_.reserve(kMaxKept);
}

FrameImage::~FrameImage() {
    for (Kept& kept : kept_) Forget(kept);
    if (gc_) XFreeGC(display_, gc_);
    if (maskGc_) XFreeGC(display_, maskGc_);
}

unsigned long FrameImage::PixelOf(TColor color) const {
    return red_.Place(GetRValue(color)) | green_.Place(GetGValue(color)) | blue_.Place(GetBValue(color));
}

void FrameImage::EnsureGc(Drawable drawable) {
    // A copy from a pixmap never has parts it cannot copy: no NoExpose event
    // after each one.
    XGCValues values{};
    values.graphics_exposures = False;
    if (!gc_) gc_ = XCreateGC(display_, drawable, GCGraphicsExposures, &values);
}

FrameImage::Kept* FrameImage::FindShared(const Bitmap& frame, const Region* shape) {
    for (Kept& kept : kept_)
        if (kept.frame.SharesPixelsWith(frame) && SameShape(kept.shape, shape)) return &kept;
    return nullptr;
}

FrameImage::Kept* FrameImage::Find(const Bitmap& frame, const Region* shape, std::size_t hash) {
    for (Kept& kept : kept_)
        if (kept.hash == hash && kept.frame == frame && SameShape(kept.shape, shape)) return &kept;
    return nullptr;
}

void FrameImage::Forget(Kept& kept) {
    if (kept.pixmap) XFreePixmap(display_, kept.pixmap);
    if (kept.mask) XFreePixmap(display_, kept.mask);
    kept.pixmap = 0;
    kept.mask = None;
}

// Converts the frame and copies it into a new pixmap; 0 when the image
// cannot be made.
Pixmap FrameImage::Upload(const Bitmap& frame, const Region* shape) {
    const unsigned w = unsigned(frame.Width()), h = unsigned(frame.Height());
    XImage* image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!image) return 0;
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
    if (!image->data) {
        XDestroyImage(image);
        return 0;
    }
    // Premultiplied alpha, as the compositors take it: outside the shape
    // every bit is 0.
    std::vector<std::uint8_t> covered;
    if (alphaMask_ != 0 && shape) covered = CoverageOf(*shape, frame.Width(), frame.Height());
    // A frame has few colours, in runs: the last one converted is kept.
    TColor lastColor = frame.Empty() ? 0 : frame.Pixel(0, 0);
    unsigned long lastPixel = PixelOf(lastColor) | alphaMask_;
    // 32 bits per pixel in this machine's byte order (every TrueColor
    // visual of depth 24 or 32 here) are written in place; XPutPixel,
    // a call per pixel, serves every other layout.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == NativeByteOrder();
    for (std::int32_t y = 0; y < frame.Height(); ++y) {
        char* row = image->data + std::size_t(y) * std::size_t(image->bytes_per_line);
        for (std::int32_t x = 0; x < frame.Width(); ++x) {
            const TColor color = frame.Pixel(x, y);
            if (color != lastColor) {
                lastColor = color;
                lastPixel = PixelOf(color) | alphaMask_;
            }
            const bool inside = covered.empty() || covered[std::size_t(y) * std::size_t(frame.Width()) + x] != 0;
            const unsigned long pixel = inside ? lastPixel : 0;
            if (direct) {
                const auto word = std::uint32_t(pixel);
                std::memcpy(row + std::size_t(x) * sizeof word, &word, sizeof word);
            } else {
                XPutPixel(image, x, y, pixel);
            }
        }
    }
    const Pixmap pixmap = XCreatePixmap(display_, DefaultRootWindow(display_), w, h, unsigned(depth_));
    EnsureGc(pixmap);
    XPutImage(display_, pixmap, gc_, image, 0, 0, 0, 0, w, h);
    XDestroyImage(image);  // frees the pixel data too
    ++conversions_;
    return pixmap;
}

// The shape's pixels set in a new 1-bit pixmap; the rectangles go to the
// server this once.
Pixmap FrameImage::UploadMask(const Region& shape, std::int32_t width, std::int32_t height) {
    const Pixmap mask = XCreatePixmap(display_, DefaultRootWindow(display_), unsigned(width), unsigned(height), 1);
    if (!maskGc_) maskGc_ = XCreateGC(display_, mask, 0, nullptr);
    XSetForeground(display_, maskGc_, 0);
    XFillRectangle(display_, mask, maskGc_, 0, 0, unsigned(width), unsigned(height));
    std::vector<XRectangle> rects;
    rects.reserve(shape.rects.size());
    for (const TRect& r : shape.rects) {
        const std::int32_t left = std::max(r.Left, 0), right = std::min(r.Right, width);
        const std::int32_t top = std::max(r.Top, 0), bottom = std::min(r.Bottom, height);
        if (right > left && bottom > top)
            rects.push_back(XRectangle{short(left), short(top), (unsigned short)(right - left),
                                       (unsigned short)(bottom - top)});
    }
    XSetForeground(display_, maskGc_, 1);
    if (!rects.empty()) XFillRectangles(display_, mask, maskGc_, rects.data(), int(rects.size()));
    return mask;
}

void FrameImage::Set(const Bitmap& frame, const Region* shape) {
    if (frame.Empty()) {
        current_ = nullptr;
        return;
    }
    // The frames of a walk come again and again as copies of the same
    // bitmaps: known by their shared pixels, with no hash and no compare.
    if (current_ && current_->frame.SharesPixelsWith(frame) && SameShape(current_->shape, shape)) {
        current_->lastUse = ++uses_;
        return;
    }
    Kept* kept = FindShared(frame, shape);
    const std::size_t hash = kept ? kept->hash : HashOf(frame);
    if (!kept) {
        // The same picture in other pixels: kept, and from now on known by these.
        kept = Find(frame, shape, hash);
        if (kept) kept->frame = frame;
    }
    if (!kept) {
        const Pixmap pixmap = Upload(frame, shape);
        if (!pixmap) {
            current_ = nullptr;
            return;
        }
        if (kept_.size() < kMaxKept) {
            kept = &kept_.emplace_back();
        } else {
            kept = &*std::min_element(kept_.begin(), kept_.end(),
                                      [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
            Forget(*kept);
        }
        *kept = Kept{hash,
                     frame,
                     shape ? std::optional<Region>(*shape) : std::nullopt,
                     pixmap,
                     shape ? UploadMask(*shape, frame.Width(), frame.Height()) : None,
                     ++lastId_,
                     0};
    }
    kept->lastUse = ++uses_;
    current_ = kept;
}

void FrameImage::PaintOn(Window window) {
    if (!current_ || window == 0) return;
    EnsureGc(window);
    XCopyArea(display_, current_->pixmap, window, gc_, 0, 0, unsigned(current_->frame.Width()),
              unsigned(current_->frame.Height()), 0, 0);
}

void FrameImage::UseAsBackgroundOf(Window window) {
    if (!current_ || window == 0) return;
    XSetWindowBackgroundPixmap(display_, window, current_->pixmap);
}

}  // namespace desktop::x11
