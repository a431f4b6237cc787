// The mate's frames are kept on the X server once converted: a frame shown
// again must look exactly as the first time, without being converted again,
// and the oldest kept frame must give way when too many are kept. Painted
// into a pixmap and read back with XGetImage. Run on an X server:
//   tests/integration/with-x.sh build/tests/test_x11_frame_image
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "tests/integration/x_connect.h"
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/bitmap.h"
#include "desktop/x11/frame_image.h"

namespace {

using desktop::Bitmap;
using desktop::TColor;
using desktop::x11::FrameImage;

class FrameImageTest : public ::testing::Test {
protected:
    // One connection for all the tests: the server resets when its last
    // client leaves and refuses connections for a moment while it does.
    static void SetUpTestSuite() { shared = OpenDisplayPatiently(); }
    static void TearDownTestSuite() {
        if (shared) XCloseDisplay(shared);
        shared = nullptr;
    }

    void SetUp() override {
        display = shared;
        ASSERT_NE(display, nullptr) << "no X display";
        visual = DefaultVisual(display, DefaultScreen(display));
        depth = DefaultDepth(display, DefaultScreen(display));
        target = XCreatePixmap(display, DefaultRootWindow(display), kSize, kSize, unsigned(depth));
        image = std::make_unique<FrameImage>(display, visual, depth);
    }
    void TearDown() override {
        image.reset();
        if (target) XFreePixmap(display, target);
    }

    // A frame of kSize x kSize whose pixels all differ from those of any
    // other seed.
    static Bitmap FrameOf(int seed) {
        Bitmap frame(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                frame.SetPixel(x, y,
                               desktop::RGB(std::uint8_t(seed), std::uint8_t(x * 40 + y), std::uint8_t(y * 50)));
        return frame;
    }

    // Paints the image's frame on the target and reads the target back.
    Bitmap Shown() {
        image->PaintOn(target);
        XImage* read = XGetImage(display, target, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
        Bitmap out(kSize, kSize);
        if (!read) return out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const unsigned long p = XGetPixel(read, x, y);
                out.SetPixel(x, y, TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16)));
            }
        XDestroyImage(read);
        return out;
    }

    static constexpr int kSize = 5;
    static inline Display* shared = nullptr;
    Display* display = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Pixmap target = 0;
    std::unique_ptr<FrameImage> image;
};

TEST_F(FrameImageTest, AFrameShownAgainIsTheSamePicturesWithoutConvertingAgain) {
    const Bitmap a = FrameOf(1), b = FrameOf(2);
    image->Set(a);
    EXPECT_EQ(Shown(), a);
    image->Set(b);
    EXPECT_EQ(Shown(), b);
    image->Set(a);
    EXPECT_EQ(Shown(), a);
    const Bitmap sameAsB = FrameOf(2);  // another bitmap, the same pixels
    image->Set(sameAsB);
    EXPECT_EQ(Shown(), b);
    EXPECT_EQ(image->Conversions(), 2);
}

// Real frames have few colours, in runs along a row and from one row to
// the next; each pixel still gets its own.
TEST_F(FrameImageTest, RunsOfOneColourAndTheirEndsAreShownAsTheyAre) {
    const TColor white = desktop::RGB(255, 255, 255), brown = desktop::RGB(120, 60, 10);
    Bitmap frame(kSize, kSize, white);
    for (int x = 1; x < 4; ++x) frame.SetPixel(x, 2, brown);
    frame.SetPixel(kSize - 1, 3, brown);
    frame.SetPixel(0, 4, brown);  // a row that starts with the colour the last one ended with
    image->Set(frame);
    EXPECT_EQ(Shown(), frame);
}

TEST_F(FrameImageTest, FramesOfOtherSizesOrOnePixelApartAreNotTakenForEachOther) {
    const Bitmap a = FrameOf(1);
    Bitmap nearlyA = a;
    nearlyA.SetPixel(4, 4, desktop::RGB(9, 9, 9));
    image->Set(a);
    image->Set(nearlyA);
    EXPECT_EQ(Shown(), nearlyA);
    Bitmap narrow(kSize - 1, kSize, desktop::RGB(1, 2, 3));
    image->Set(narrow);
    EXPECT_EQ(image->Conversions(), 3);
}

TEST_F(FrameImageTest, TheFrameUnusedLongestGivesWayWhenTooManyAreKept) {
    const int kept = int(FrameImage::kMaxKept);
    for (int i = 0; i < kept; ++i) image->Set(FrameOf(i));
    image->Set(FrameOf(0));  // now the most recently used
    EXPECT_EQ(image->Conversions(), kept);
    image->Set(FrameOf(kept));  // pushes out frame 1, unused longest
    EXPECT_EQ(Shown(), FrameOf(kept));
    image->Set(FrameOf(0));
    EXPECT_EQ(Shown(), FrameOf(0));
    EXPECT_EQ(image->Conversions(), kept + 1);
    image->Set(FrameOf(1));
    EXPECT_EQ(Shown(), FrameOf(1));
    EXPECT_EQ(image->Conversions(), kept + 2);
}

TEST_F(FrameImageTest, AnEmptyFramePaintsNothing) {
    const Bitmap a = FrameOf(7);
    image->Set(a);
    EXPECT_EQ(Shown(), a);
    image->Set(Bitmap());
    EXPECT_TRUE(image->Empty());
    EXPECT_EQ(Shown(), a);  // the target keeps what it had
}

// Each frame's shape is kept as a 1-bit pixmap beside it, taken up again
// with the frame; a frame set without a shape has none.
TEST_F(FrameImageTest, EachFrameKeepsItsShapeAsAMask) {
    const desktop::Region shapeA{{{0, 0, 5, 1}, {2, 1, 3, 5}}};
    const desktop::Region shapeB{{{1, 1, 4, 4}}};
    auto maskPixels = [&] {
        std::vector<bool> set;
        XImage* read = XGetImage(display, image->CurrentMask(), 0, 0, kSize, kSize, 1, XYPixmap);
        if (!read) return set;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) set.push_back(XGetPixel(read, x, y) != 0);
        XDestroyImage(read);
        return set;
    };
    auto expected = [](const desktop::Region& shape) {
        std::vector<bool> set;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) set.push_back(shape.Contains(x, y));
        return set;
    };
    image->Set(FrameOf(1), &shapeA);
    const std::uint64_t idA = image->CurrentId();
    EXPECT_EQ(maskPixels(), expected(shapeA));
    image->Set(FrameOf(2), &shapeB);
    EXPECT_NE(image->CurrentId(), idA);
    EXPECT_EQ(maskPixels(), expected(shapeB));
    image->Set(FrameOf(1), &shapeA);
    EXPECT_EQ(image->CurrentId(), idA);
    EXPECT_EQ(maskPixels(), expected(shapeA));
    EXPECT_EQ(image->Conversions(), 2);
    image->Set(FrameOf(1));
    EXPECT_EQ(image->CurrentMask(), Pixmap(None));
    EXPECT_NE(image->CurrentId(), idA);
}

// On a 32-bit visual with an alpha channel (the window's where a compositor
// shows it) the pixels outside the shape are all 0, transparent, and those
// inside opaque with the frame's colours; the same pixels under another
// shape are another picture.
TEST_F(FrameImageTest, OnAVisualWithAlphaOnlyTheShapeIsOpaque) {
    XVisualInfo argb{};
    ASSERT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &argb))
        << "the server offers no 32-bit TrueColor visual";
    const Pixmap target32 = XCreatePixmap(display, DefaultRootWindow(display), kSize, kSize, 32);
    FrameImage withAlpha(display, argb.visual, 32);
    const Bitmap frame = FrameOf(3);
    const desktop::Region shape{{{1, 0, 4, 2}, {0, 2, 5, 3}}};
    const desktop::Region other{{{0, 0, 5, 1}}};
    for (const desktop::Region* s : {&shape, &other}) {
        withAlpha.Set(frame, s);
        withAlpha.PaintOn(target32);
        XImage* read = XGetImage(display, target32, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
        ASSERT_NE(read, nullptr);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const TColor c = frame.Pixel(x, y);
                const unsigned long opaque = 0xFF000000ul | (unsigned long)desktop::GetRValue(c) << 16 |
                                             (unsigned long)desktop::GetGValue(c) << 8 | desktop::GetBValue(c);
                EXPECT_EQ(XGetPixel(read, x, y) & 0xFFFFFFFFul, s->Contains(x, y) ? opaque : 0ul)
                    << x << "," << y << (s == &shape ? " (shape)" : " (other)");
            }
        XDestroyImage(read);
    }
    EXPECT_EQ(withAlpha.Conversions(), 2);
    XFreePixmap(display, target32);
}

}  // namespace
