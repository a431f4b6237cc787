// The frames drawn on the mate's window. Each frame is converted to the
// server's pixel format once and kept on the server as a pixmap, so showing
// it again (a walk alternates two frames) costs one copy inside the server
// instead of converting and sending its pixels every time.
//
// With each frame its shape is kept too, as a 1-bit pixmap (the window's
// shape is set from it with XShapeCombineMask, so a step sends no
// rectangles). On a visual with an alpha channel the pixels outside the
// frame's shape are fully transparent and those inside opaque.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/bitmap.h"
#include "desktop/region.h"

namespace desktop::x11 {

class FrameImage {
public:
    FrameImage(Display* display, Visual* visual, int depth);
    ~FrameImage();
    FrameImage(const FrameImage&) = delete;
    FrameImage& operator=(const FrameImage&) = delete;

    // Makes the frame the one painted; it is converted and uploaded only the
    // first time its pixels (and shape) are seen. shape: the frame's outline
    // in its own pixels; none: the whole frame.
    void Set(const Bitmap& frame, const Region* shape = nullptr);
    // Copies the frame to (0, 0) of the window.
    void PaintOn(Window window);
    // Makes the frame the window's background, at its (0, 0), without
    // painting it (XClearWindow does): the server then repaints whatever
    // part of the window is exposed by itself, and the window needs no
    // Expose events.
    void UseAsBackgroundOf(Window window);
    bool Empty() const { return current_ == nullptr; }
    // The frame set last, told apart from every other frame kept before or
    // since; 0 for none.
    std::uint64_t CurrentId() const { return current_ ? current_->id : 0; }
    // The shape of the frame set last as a 1-bit pixmap of its size; None
    // when it was set without a shape (or none is set).
    Pixmap CurrentMask() const { return current_ ? current_->mask : None; }

    // How many frames were converted (the others were pixels already held).
    int Conversions() const { return conversions_; }

    // Frames kept on the server at most; the one unused longest goes first.
    // The program's own frames, both ways round, fit with room to spare.
    static constexpr std::size_t kMaxKept = 32;

private:
    struct Kept {
        std::size_t hash = 0;
        // A copy of the frame: it shares the caller's pixels, so the frame
        // shown again is known by them without a look at its pixels.
        Bitmap frame;
        std::optional<Region> shape;
        Pixmap pixmap = 0;
        Pixmap mask = None;
        std::uint64_t id = 0;
        std::uint64_t lastUse = 0;
    };

    Kept* FindShared(const Bitmap& frame, const Region* shape);
    Kept* Find(const Bitmap& frame, const Region* shape, std::size_t hash);
    Pixmap Upload(const Bitmap& frame, const Region* shape);
    Pixmap UploadMask(const Region& shape, std::int32_t width, std::int32_t height);
    void Forget(Kept& kept);
    void EnsureGc(Drawable drawable);
    unsigned long PixelOf(TColor color) const;

    Display* display_;
    Visual* visual_;
    int depth_;
    // The bits of a pixel that hold its alpha; 0 on a visual without one.
    unsigned long alphaMask_;
    // The visual's colour channels, measured once: a frame's conversion
    // places every pixel's three channels.
    struct Channel {
        explicit Channel(unsigned long channelMask);
        unsigned long Place(unsigned value) const;
        unsigned long mask;
        int shift = 0, bits = 0;
    };
    Channel red_, green_, blue_;
    GC gc_ = nullptr;
    GC maskGc_ = nullptr;  // for 1-bit pixmaps
    std::vector<Kept> kept_;
    Kept* current_ = nullptr;  // points into kept_; kept_ never reallocates
    std::uint64_t uses_ = 0;
    std::uint64_t lastId_ = 0;
    int conversions_ = 0;
};

}  // namespace desktop::x11
