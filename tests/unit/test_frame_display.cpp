// Frame display: markers, mirroring, anchors, shape, drawing; step sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <fstream>

#include "desktop/errors.h"
#include "tests/unit/mate_fixture.h"

namespace zscreenmate {
namespace {

using desktop::Bitmap;
using desktop::sim::FormCall;
using testing_frames::kBody;
using testing_frames::kGreen;
using testing_frames::kPatch;
using testing_frames::MarkedFrame;

// Tests store a frame in `resources` under a number, have the mate show that number, then check
// what reached the simulated form (place, size, shape, drawn pixels) and what the mate keeps in
// its state.
class FrameDisplayTest : public MateTest {
protected:
    // The bytes carry no file header, as a bitmap resource has none. Adding a second frame under
    // the same id replaces the first.
    void AddFrame(std::int32_t id, const Bitmap& frame) { resources.bitmaps[id] = testing_frames::DibOf(frame); }

    // The region holds exactly the pixels that are not background.
    void ExpectShapeIsTheDrawing(const Bitmap& shown, desktop::TColor background) {
        // A form without a shape would make the dereferences below undefined. ASSERT leaves only
        // this helper, so the calling test still runs its remaining lines.
        ASSERT_TRUE(form->shape.has_value());
        for (std::int32_t y = 0; y < shown.Height(); ++y)
            for (std::int32_t x = 0; x < shown.Width(); ++x)
                ASSERT_EQ(form->shape->Contains(x, y), shown.Pixel(x, y) != background) << x << "," << y;
    }
};

// The side marker of this frame is at (0, 39) and the bottom marker at (34, 40). Together they
// give the anchor (34, 39), so the form's corner must be at 456 - 34 = 422 and 200 - 39 = 161.
TEST_F(FrameDisplayTest, PlacesTheAnchorPixelOnThePosition) {
    AddFrame(2, MarkedFrame(81, 41, 34));
    Internals(*mate).FPosition = {456, 200};
    // Calls recorded during set-up would spoil the exact comparison of the order below.
    form->calls.clear();
    mate->ShowFrame(2);

    EXPECT_EQ(mate->State().FAnchorX, 34);
    EXPECT_EQ(mate->State().FAnchorY, 39);
    EXPECT_EQ(form->Left(), 422);
    EXPECT_EQ(form->Top(), 161);
    EXPECT_EQ(form->Width(), 81);
    EXPECT_EQ(form->Height(), 41);
    std::vector<FormCall::Kind> order;
    for (const FormCall& c : form->calls) order.push_back(c.kind);
    // The form is placed and sized before it gets its shape, and drawn last. The comparison is
    // exact, so an extra or repeated call fails too.
    EXPECT_EQ(order, (std::vector<FormCall::Kind>{FormCall::SetTop, FormCall::SetLeft, FormCall::SetWidth,
                                                  FormCall::SetHeight, FormCall::SetShape, FormCall::Draw}));
    EXPECT_TRUE(mate->State().FRunning);
    // ShowFrame has drawn the frame itself, so nothing is left for Update to draw.
    EXPECT_FALSE(mate->State().FNeedsPaint);

    // The markers are painted over, so the shape is the body alone.
    EXPECT_EQ(form->drawn.Pixel(0, 39), kGreen);
    EXPECT_EQ(form->drawn.Pixel(34, 40), kGreen);
    ExpectShapeIsTheDrawing(form->drawn, kGreen);
    // The mask is white where the frame is background and black where it is drawn; (5, 5) lies
    // inside the body block.
    EXPECT_EQ(mate->MaskBitmap().Pixel(0, 0), desktop::clWhite);
    EXPECT_EQ(mate->MaskBitmap().Pixel(5, 5), desktop::clBlack);
}

// Mirroring moves the bottom marker from column 35 to 81 - 1 - 35 = 45, while the side marker's
// row, 42 - 2 = 40, stays. The anchor pixel must still land on (500, 300), which puts the form at
// (455, 260).
TEST_F(FrameDisplayTest, MirroredFramePivotsOnItsBottomMarker) {
    AddFrame(3, MarkedFrame(81, 42, 35));
    Internals(*mate).FPosition = {500, 300};
    mate->ShowFrame(3);
    // A copy is needed because the second ShowFrame replaces what the form has drawn.
    const Bitmap unmirrored = form->drawn;
    Internals(*mate).FMirrored = true;
    mate->ShowFrame(3);
    EXPECT_EQ(mate->State().FAnchorX, 81 - 1 - 35);
    EXPECT_EQ(mate->State().FAnchorY, 40);
    EXPECT_EQ(form->Left(), 500 - 45);
    EXPECT_EQ(form->Top(), 260);
    // The brown patch at (2, 1) makes the frame asymmetric, so a frame that was not flipped fails
    // here: the patch must turn up at (78, 1).
    for (std::int32_t y = 0; y < 42; ++y)
        for (std::int32_t x = 0; x < 81; ++x) ASSERT_EQ(form->drawn.Pixel(x, y), unmirrored.Pixel(80 - x, y));
    ExpectShapeIsTheDrawing(form->drawn, kGreen);
}

// With no black pixel in the left column or bottom row, the anchor falls back to the frame's width
// and height, one past its last pixel. For 10 by 6 at (100, 100) that gives the corner (90, 94).
TEST_F(FrameDisplayTest, FrameWithoutMarkersLiesAboveAndLeftOfTheAnchor) {
    Bitmap frame(10, 6, kGreen);
    frame.SetPixel(4, 2, kBody);
    AddFrame(5, frame);
    Internals(*mate).FPosition = {100, 100};
    mate->ShowFrame(5);
    EXPECT_EQ(mate->State().FAnchorX, 10);
    EXPECT_EQ(mate->State().FAnchorY, 6);
    EXPECT_EQ(form->Left(), 90);
    EXPECT_EQ(form->Top(), 94);
    EXPECT_EQ(form->drawn, frame);  // nothing painted over
}

TEST_F(FrameDisplayTest, TheTopLeftPixelIsTheTransparentColour) {
    Bitmap frame(6, 4, kGreen);
    frame.SetPixel(0, 0, kBody);  // not background
    frame.SetPixel(3, 1, kBody);
    AddFrame(6, frame);
    mate->ShowFrame(6);
    // The region holds one rectangle per horizontal run, not joined across rows: row 0 gives one
    // (x 1 to 5), row 1 two (x 0 to 2 and 4 to 5), rows 2 and 3 one each.
    EXPECT_EQ(form->shape->rects.size(), 5u);  // the green pixels are the window now
    EXPECT_FALSE(form->shape->Contains(0, 0));
    EXPECT_FALSE(form->shape->Contains(3, 1));
    EXPECT_TRUE(form->shape->Contains(1, 0));
}

// The order of steps matters here: the marker is painted over first and the transparent colour is
// read from the top-left pixel afterwards. Read the other way round, black would be transparent
// and the pixel at (2, 2) would show.
TEST_F(FrameDisplayTest, SideMarkerAtTheTopLeftTakesTheBottomLeftColour) {
    Bitmap frame(5, 4, kGreen);
    frame.SetPixel(0, 0, desktop::clBlack);
    frame.SetPixel(0, 3, kBody);  // the bottom-left colour
    frame.SetPixel(2, 2, kBody);
    AddFrame(7, frame);
    mate->ShowFrame(7);
    EXPECT_EQ(mate->State().FAnchorY, 0);
    EXPECT_EQ(form->drawn.Pixel(0, 0), kBody);
    EXPECT_FALSE(form->shape->Contains(2, 2));  // kBody became the transparent colour
    EXPECT_TRUE(form->shape->Contains(1, 1));
}

// The side marker is the first black pixel of its column from the top; a
// black pixel further down is part of the picture and stays black.
TEST_F(FrameDisplayTest, TheSideMarkerIsTheFirstBlackPixelFromTheTop) {
    // Both black pixels are in column 0, at rows 5 and 9. The search stops at row 5, which becomes
    // the vertical anchor and is the only one of the two painted over.
    Bitmap frame(6, 12, kGreen);
    frame.SetPixel(0, 11, kBody);  // the bottom-left colour
    frame.SetPixel(0, 5, desktop::clBlack);
    frame.SetPixel(0, 9, desktop::clBlack);
    AddFrame(7, frame);
    mate->ShowFrame(7);
    EXPECT_EQ(mate->State().FAnchorY, 5);
    EXPECT_EQ(form->drawn.Pixel(0, 5), kBody);
    EXPECT_EQ(form->drawn.Pixel(0, 9), desktop::clBlack);
}

// Mirrored, both markers are painted with the loaded frame's bottom-left
// colour, which is now the bottom-right pixel; the shown frame's bottom-left
// pixel (another colour here) is not taken.
TEST_F(FrameDisplayTest, AMirroredFramesMarkersTakeItsOwnBottomLeftColour) {
    Bitmap frame(10, 8, kGreen);
    frame.SetPixel(0, 7, kBody);             // bottom-left as loaded
    // This pixel is shown at (0, 7) after the flip. Were the paint colour taken from the shown
    // frame, both markers would come out in this colour instead of kBody.
    frame.SetPixel(9, 7, kPatch);            // bottom-right as loaded: another colour
    frame.SetPixel(3, 7, desktop::clBlack);  // the bottom marker
    frame.SetPixel(0, 2, desktop::clBlack);  // the side marker
    AddFrame(7, frame);
    Internals(*mate).FMirrored = true;
    mate->ShowFrame(7);
    // The bottom marker moves from column 3 to 9 - 3 = 6, and the side marker from (0, 2) to (9,
    // 2).
    EXPECT_EQ(mate->State().FAnchorX, 9 - 3);
    EXPECT_EQ(mate->State().FAnchorY, 2);
    EXPECT_EQ(form->drawn.Pixel(9 - 3, 7), kBody);
    EXPECT_EQ(form->drawn.Pixel(9, 2), kBody);
    EXPECT_EQ(form->drawn.Pixel(0, 7), kPatch);
}

TEST_F(FrameDisplayTest, AllBackgroundFrameShowsNothing) {
    AddFrame(8, Bitmap(12, 9, kGreen));
    mate->ShowFrame(8);
    EXPECT_EQ(form->Width(), 12);
    EXPECT_EQ(form->Height(), 9);
    // An empty region and no region are different: a form without a shape shows its whole
    // rectangle, one with an empty region shows nothing.
    ASSERT_TRUE(form->shape.has_value());
    EXPECT_TRUE(form->shape->Empty());
}

// Width and height are raised to one separately, so the side that is not zero keeps its size. The
// bitmap is set directly to test the fitting without loading a frame.
TEST_F(FrameDisplayTest, EmptyFrameMakesTheFormOnePixel) {
    Internals(*mate).FFrameBitmap = Bitmap(0, 7);
    mate->FitOwnerToFrame();
    EXPECT_EQ(form->Width(), 1);
    EXPECT_EQ(form->Height(), 7);
    Internals(*mate).FFrameBitmap = Bitmap(3, 0);
    mate->FitOwnerToFrame();
    EXPECT_EQ(form->Width(), 3);
    EXPECT_EQ(form->Height(), 1);
}

TEST_F(FrameDisplayTest, KeyColourActsFromTheNextFrame) {
    Bitmap frame = MarkedFrame(20, 10, 8);
    AddFrame(2, frame);
    mate->ShowFrame(2);
    const auto before = form->shape;
    // This counts every recorded call on the form, not shapes alone, so the check below also rules
    // out a redraw by either setter.
    const int shapesBefore = int(form->calls.size());
    mate->SetKeyColor(desktop::clBlack);
    mate->SetTolerance(desktop::clWhite);  // every colour in range
    EXPECT_EQ(int(form->calls.size()), shapesBefore);
    EXPECT_EQ(form->shape, before);
    mate->ShowFrame(2);
    EXPECT_TRUE(form->shape->Empty());
}

// Drawing needs both the pending flag and visibility. The flag outlives an Update made while
// hidden: it is set once, and the last Update still draws.
TEST_F(FrameDisplayTest, UpdateDrawsOnlyWhatIsPendingAndVisible) {
    AddFrame(2, MarkedFrame(20, 10, 8));
    mate->ShowFrame(2);
    const int drawn = form->drawCount;
    mate->Update();
    EXPECT_EQ(form->drawCount, drawn);
    Internals(*mate).FNeedsPaint = true;
    Internals(*mate).Visible = false;
    mate->Update();
    EXPECT_EQ(form->drawCount, drawn);
    Internals(*mate).Visible = true;
    mate->Update();
    EXPECT_EQ(form->drawCount, drawn + 1);
}

// Loading comes before any change to the form, so a failed load leaves the previous picture in
// place. FRunning stays false, whereas a successful ShowFrame leaves it true.
TEST_F(FrameDisplayTest, MissingResourceLeavesTheClockStoppedAndTheWindowAlone) {
    form->calls.clear();
    EXPECT_THROW(mate->ShowFrame(42), desktop::Exception);
    EXPECT_FALSE(mate->State().FRunning);
    EXPECT_TRUE(form->calls.empty());
}

// A test's name as one folder name: a parameterised test's has a slash.
std::string LeafName(std::string name) {
    // With the slash kept, "FrameFileIsFound/lower_case" would make two nested folders, and
    // removing the inner one would leave the outer behind.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// Files named relative to the current directory, in a scratch folder.
class ExternalFilesTest : public FrameDisplayTest {
protected:
    ExternalFilesTest() {
        // The test's name keeps the folders of different tests apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("quorvel-ext-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                LeafName(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        // The current directory belongs to the whole process, so these tests must not share a
        // process with others running at the same time.
        std::filesystem::current_path(dir_);
        mate->SetExternalRes(true);
        mate->SetExtFilePrefix("Img");
    }
    ~ExternalFilesTest() override {
        // Leaving the folder comes first, because Windows does not remove a directory that is a
        // process's current one.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the mate reads it. An existing file of that name is replaced.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Other kinds of exception pass through and fail the test.
    std::string ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const desktop::Exception& e) {
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path dir_, old_;
};

TEST_F(ExternalFilesTest, MissingFrameFileNamesIt) {
    form->calls.clear();
    EXPECT_EQ(ErrorOf([&] { mate->ShowFrame(7); }), "File Img7.BMP inesistente!");
    std::filesystem::create_directory("Img8.BMP");  // a folder is no file, and the message says so
    EXPECT_EQ(ErrorOf([&] { mate->ShowFrame(8); }), "Img8.BMP è una cartella, non un file!");
    std::filesystem::create_directory("img9.bmp");
    // The message gives the name that was asked for, built from prefix and number, not the
    // spelling found on disk.
    EXPECT_EQ(ErrorOf([&] { mate->ShowFrame(9); }), "Img9.BMP è una cartella, non un file!");
    EXPECT_FALSE(mate->State().FRunning);
    EXPECT_TRUE(form->calls.empty());
}

// Frame and sound files are found whatever the case of their names' letters,
// as on Windows; the exact name comes first, and a file before a folder.
struct CaseVariantCase {
    const char* why;
    std::vector<std::string> files;    // each a small frame, its width 20 + its index
    std::vector<std::string> folders;
    int expectedWidth;                 // 0: not found
};

// GoogleTest uses this to print a parameter, in place of a dump of its bytes.
void PrintTo(const CaseVariantCase& c, std::ostream* os) { *os << c.why; }

class ExternalNamesIgnoringCase : public ExternalFilesTest,
                                  public ::testing::WithParamInterface<CaseVariantCase> {};

TEST_P(ExternalNamesIgnoringCase, FrameFileIsFound) {
    const CaseVariantCase& c = GetParam();
    for (const std::string& folder : c.folders) std::filesystem::create_directory(folder);
    // The width identifies the file that was read: the second in the list is 21 wide.
    for (std::size_t i = 0; i < c.files.size(); ++i)
        WriteFile(c.files[i], testing_frames::BmpFileOf(MarkedFrame(20 + std::int32_t(i), 10, 8)));
    if (c.expectedWidth == 0) {
        EXPECT_EQ(ErrorOf([&] { mate->ShowFrame(1); }), "File Img1.BMP inesistente!");
        return;
    }
    EXPECT_EQ(ErrorOf([&] { mate->ShowFrame(1); }), "no error");
    EXPECT_EQ(form->Width(), c.expectedWidth);
}

std::vector<CaseVariantCase> CaseVariantCases() {
    // Capitals sort before small letters, so IMG1.BMP wins over img1.bmp. On a file system that
    // ignores case the second write replaces the first file, and the width is 21 there as well.
    std::vector<CaseVariantCase> cases = {
        {"lower case", {"img1.bmp"}, {}, 20},
        {"mixed case", {"iMG1.Bmp"}, {}, 20},
        {"the exact name first", {"img1.bmp", "Img1.BMP"}, {}, 21},
        {"the first in name order", {"img1.bmp", "IMG1.BMP"}, {}, 21},
        {"another number is another file", {"img11.bmp", "Img1.BM"}, {}, 0},
    };
#ifndef _WIN32  // where a file and a folder may have names that differ in case only
    cases.push_back({"a file before a folder", {"img1.bmp"}, {"Img1.BMP"}, 20});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, ExternalNamesIgnoringCase, ::testing::ValuesIn(CaseVariantCases()),
                         [](const ::testing::TestParamInfo<CaseVariantCase>& param) {
                             // Test names may hold only letters, digits and underscores, so "lower
                             // case" becomes "lower_case".
                             std::string name = param.param.why;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(ExternalFilesTest, SoundFileIsFoundWhateverTheCaseOfItsName) {
    WriteFile("sound1.wav", {1, 2, 3});
    mate->PlayStepSound("1");
    ASSERT_EQ(desk.sounds.size(), 1u);
#ifdef _WIN32
    EXPECT_EQ(desk.sounds[0].fileName, "SOUND1.WAV");  // the system finds it under any case
#else
    // The name handed on is the one found on disk, since a case-sensitive system could not open
    // the other spelling.
    EXPECT_EQ(desk.sounds[0].fileName, "sound1.wav");
#endif
}

TEST_F(ExternalFilesTest, FrameFilesAreReadAnewAtEveryStep) {
    WriteFile("Img3.BMP", testing_frames::BmpFileOf(MarkedFrame(20, 10, 8)));
    mate->ShowFrame(3);
    EXPECT_EQ(form->Width(), 20);
    WriteFile("Img3.BMP", testing_frames::BmpFileOf(MarkedFrame(30, 12, 8)));
    mate->ShowFrame(3);
    EXPECT_EQ(form->Width(), 30);
    // The second file is 12 high, so its side marker is on row 10; the first file's was on row 8.
    EXPECT_EQ(mate->State().FAnchorY, 10);
}

TEST_F(ExternalFilesTest, UnreadableFrameFileIsAnError) {
    // The signature is right but the header breaks off, so the file is found and fails only when
    // it is decoded.
    WriteFile("Img3.BMP", {'B', 'M', 1, 2, 3});
    EXPECT_THROW(mate->ShowFrame(3), desktop::Exception);
    EXPECT_FALSE(mate->State().FRunning);
}

TEST_F(ExternalFilesTest, SoundFiles) {
    EXPECT_EQ(ErrorOf([&] { mate->PlayStepSound("1"); }), "File SOUND1.WAV inesistente!");
    WriteFile("SOUND1.WAV", {1, 2, 3});
    mate->PlayStepSound("1");
    ASSERT_EQ(desk.sounds.size(), 1u);
    EXPECT_FALSE(desk.sounds[0].fromMemory);
    EXPECT_EQ(desk.sounds[0].fileName, "SOUND1.WAV");

    const std::string longName(120, 'a');  // SOUND + 120 + .WAV = 129 characters
    // The file exists, so the error can only come from the length check, and no further sound is
    // played.
    WriteFile("SOUND" + longName + ".WAV", {1});
    EXPECT_EQ(ErrorOf([&] { mate->PlayStepSound(longName); }),
              "The sound file name SOUND" + longName + ".WAV is longer than 128 characters");
    EXPECT_EQ(desk.sounds.size(), 1u);
}

TEST_F(FrameDisplayTest, SoundResourcesByNumber) {
    // The step's sound "1" is looked up under the resource name "#1". Unlike a missing sound file,
    // a missing resource is passed over.
    resources.rcdata["#1"] = {'R', 'I', 'F', 'F'};
    mate->PlayStepSound("1");
    mate->PlayStepSound("2");  // no such resource: silence, no error
    ASSERT_EQ(desk.sounds.size(), 1u);
    EXPECT_TRUE(desk.sounds[0].fromMemory);
    EXPECT_EQ(desk.sounds[0].wave, resources.rcdata["#1"]);
}

}  // namespace
}  // namespace zscreenmate
