#include "desktop/x11/frame_image.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace desktop::x11 {

namespace {

// Places an 8-bit channel value into the bits of a visual's channel mask.
unsigned long ToMask(unsigned value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    const unsigned long scaled = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

}  // namespace

FrameImage::FrameImage(Display* display, Visual* visual, int depth)
    : display_(display), visual_(visual), depth_(depth) {}

FrameImage::~FrameImage() {
    Release();
    if (gc_) XFreeGC(display_, gc_);
}

void FrameImage::Release() {
    if (image_) XDestroyImage(image_);  // frees the pixel data too
    image_ = nullptr;
}

void FrameImage::Set(const Bitmap& frame) {
    if (image_ && frame.Width() == width_ && frame.Height() == height_ && frame.Pixels() == pixels_)
        return;
    Convert(frame);
}

unsigned long FrameImage::PixelOf(TColor color) const {
    return ToMask(GetRValue(color), visual_->red_mask) | ToMask(GetGValue(color), visual_->green_mask) |
           ToMask(GetBValue(color), visual_->blue_mask);
}

void FrameImage::Convert(const Bitmap& frame) {
    Release();
    width_ = frame.Width();
    height_ = frame.Height();
    pixels_ = frame.Pixels();
    if (frame.Empty()) return;
    image_ = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(width_),
                          unsigned(height_), 32, 0);
    if (!image_) return;
    image_->data = static_cast<char*>(std::malloc(std::size_t(image_->bytes_per_line) * std::size_t(height_)));
    if (!image_->data) {
        Release();
        return;
    }
    for (std::int32_t y = 0; y < height_; ++y)
        for (std::int32_t x = 0; x < width_; ++x) XPutPixel(image_, x, y, PixelOf(frame.Pixel(x, y)));
    ++conversions_;
}

void FrameImage::PaintOn(Window window) {
    if (!image_ || window == 0) return;
    if (!gc_) gc_ = XCreateGC(display_, window, 0, nullptr);
    XPutImage(display_, window, gc_, image_, 0, 0, 0, 0, unsigned(width_), unsigned(height_));
}

}  // namespace desktop::x11
