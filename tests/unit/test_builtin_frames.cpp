// The cow's own frames as the engine shows them: anchors unmirrored and
// mirrored, and shapes that are exactly the drawing.
#include <gtest/gtest.h>

#include "app/resources/builtin_resources.h"
#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

// Rebuilds the fixture's mate on the built-in resources, shows each of the nine frames plain and
// mirrored, and compares the anchor, the form's size and position, and its shape with the table.
// Mirroring and position are set before ShowFrame, because the values read back from the mate and
// the form depend on them. A separate test counts the sounds that reach the fixture's desk.
constexpr desktop::TColor kBackground = desktop::RGB(0, 255, 0);

class BuiltinFramesTest : public MateTest {
protected:
    BuiltinFramesTest() {
        // The old mate is destroyed before the new one is built, so two never share the form.
        mate.reset();
        mate = std::make_unique<TZZoveziVavi>(builtinView, *form);
    }
    quorvel::BuiltinResources builtin;
    desktop::Desktop builtinView = desk.View(builtin);
};

struct FrameCase {
    std::int32_t id, width, height, anchorX, anchorY;
};

constexpr FrameCase kFrames[] = {
    {1, 72, 41, 34, 39},   {2, 81, 41, 34, 39},   {3, 81, 42, 35, 40},
    {4, 76, 42, 30, 40},   {100, 49, 42, 24, 40}, {101, 49, 42, 24, 40},
    {102, 49, 42, 25, 40}, {103, 49, 42, 24, 40}, {104, 49, 42, 24, 40},
};

TEST_F(BuiltinFramesTest, AnchorsAndShapes) {
    for (const FrameCase& f : kFrames) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE("frame " + std::to_string(f.id) + (mirrored ? " mirrored" : ""));
            Internals(*mate).FMirrored = mirrored;
            Internals(*mate).FPosition = {500, 400};
            mate->ShowFrame(f.id);
            // Mirroring counts the anchor from the right edge: for frame 1 that is 72 - 1 - 34 =
            // 37, so the form's left edge is 463 instead of 466.
            const std::int32_t anchorX = mirrored ? f.width - 1 - f.anchorX : f.anchorX;
            EXPECT_EQ(mate->State().FAnchorX, anchorX);
            EXPECT_EQ(mate->State().FAnchorY, f.anchorY);
            EXPECT_EQ(form->Width(), f.width);
            EXPECT_EQ(form->Height(), f.height);
            EXPECT_EQ(form->Left(), 500 - anchorX);
            EXPECT_EQ(form->Top(), 400 - f.anchorY);

            // With the markers painted over, the shape is every pixel that is
            // not background: the cow and its outline.
            const desktop::Bitmap& shown = form->drawn;
            ASSERT_EQ(shown.Width(), f.width);
            EXPECT_EQ(shown.Pixel(0, f.anchorY), kBackground);
            EXPECT_EQ(shown.Pixel(anchorX, f.height - 1), kBackground);
            std::int32_t drawing = 0;
            for (std::int32_t y = 0; y < f.height; ++y)
                for (std::int32_t x = 0; x < f.width; ++x) {
                    const bool cow = shown.Pixel(x, y) != kBackground;
                    drawing += cow;
                    // ASSERT ends the test at the first wrong pixel instead of reporting
                    // thousands.
                    ASSERT_EQ(form->shape->Contains(x, y), cow) << x << "," << y;
                }
            EXPECT_GT(drawing, f.width * f.height / 5);  // a real drawing, not a speck
        }
    }
}

TEST_F(BuiltinFramesTest, TheMooIsSoundOne) {
    mate->PlayStepSound("1");
    mate->PlayStepSound("2");
    // Two calls leave one entry, so one of the two names plays nothing.
    ASSERT_EQ(desk.sounds.size(), 1u);
    EXPECT_EQ(desk.sounds[0].wave.size(), 21328u);
}

}  // namespace
}  // namespace zscreenmate
