// The last frame drawn on the mate's window, converted once to the server's
// pixel format and kept to repaint exposed parts without converting again.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "desktop/bitmap.h"

namespace desktop::x11 {

class FrameImage {
public:
    FrameImage(Display* display, Visual* visual, int depth);
    ~FrameImage();
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // Takes the frame; the conversion is skipped when its pixels are those
    // already held.
    void Set(const Bitmap& frame);
    // Copies the frame to (0, 0) of the window.
    void PaintOn(Window window);
    bool Empty() const { return image_ == nullptr; }

    // How many frames were converted (the others were the same pixels).
    int Conversions() const { return conversions_; }

private:
    void Convert(const Bitmap& frame);
    void Release();
    unsigned long PixelOf(TColor color) const;

    Display* display_;
    Visual* visual_;
    int depth_;
    XImage* image_ = nullptr;
    GC gc_ = nullptr;
    std::int32_t width_ = 0, height_ = 0;
    std::vector<TColor> pixels_;
    int conversions_ = 0;
};

}  // namespace desktop::x11
