// Bitmaps handed around by copy: copies share their pixels until changed.
#include <gtest/gtest.h>

#include <functional>

#include "desktop/bitmap.h"

namespace desktop {
namespace {

// Each call builds new pixels, so a fresh result serves as an untouched reference. The two marked
// pixels make the picture lopsided, so mirroring it gives a different one.
Bitmap Stripes() {
    Bitmap b(3, 2, clWhite);
    b.SetPixel(0, 0, clBlack);
    b.SetPixel(2, 1, 0x00123456);
    return b;
}

TEST(Bitmap, ACopySharesThePixelsUntilEitherIsChangedAndTheOtherKeepsItsOwn) {
    // Each operation must really alter Stripes(), or the last check in the loop fails.
    const struct {
        const char* change;
        std::function<void(Bitmap&)> apply;
    } cases[] = {
        {"SetPixel", [](Bitmap& b) { b.SetPixel(1, 1, 0x00ABCDEF); }},
        {"MirrorLeftRight", [](Bitmap& b) { b.MirrorLeftRight(); }},
        {"MakeMask", [](Bitmap& b) { b.MakeMask(clWhite); }},
        {"Release", [](Bitmap& b) { b.Release(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Both directions matter: writing to the original must not reach the copy, nor the other
        // way round.
        for (bool changeTheCopy : {true, false}) {
            Bitmap original = Stripes();
            Bitmap copy = original;
            EXPECT_TRUE(copy.SharesPixelsWith(original));
            Bitmap& changed = changeTheCopy ? copy : original;
            const Bitmap& kept = changeTheCopy ? original : copy;
            c.apply(changed);
            EXPECT_FALSE(changed.SharesPixelsWith(kept));
            EXPECT_EQ(kept, Stripes());
            EXPECT_NE(changed, Stripes());
        }
    }
}

TEST(Bitmap, EqualPicturesMadeApartAreEqualButDoNotSharePixels) {
    const Bitmap a = Stripes(), b = Stripes();
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.SharesPixelsWith(b));
    EXPECT_NE(a, Bitmap(3, 2, clWhite));
    // Both hold six white pixels, so only the dimensions can tell them apart.
    EXPECT_NE(Bitmap(2, 3, clWhite), Bitmap(3, 2, clWhite));
    // Bitmaps of no pixels share nothing, not even with themselves.
    const Bitmap empty(0, 4);
    EXPECT_TRUE(empty.Pixels().empty());
    EXPECT_FALSE(empty.SharesPixelsWith(empty));
    EXPECT_EQ(empty, Bitmap(0, 4));
}

}  // namespace
}  // namespace desktop
