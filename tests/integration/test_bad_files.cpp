// Bad external files with --external-res: in a scratch working folder that
// holds the cow's frames and moo as files, one of them is missing or broken.
// The program reports it through the default error handling ("quorvel:
// <message>" on stderr, and its error window), its clock stops, and it stays
// alive and responsive: a drag still moves the cow, and closing from the
// menu shows the information box and ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/program_runner.h"
#include "tests/integration/xfixture_client.h"

// Last: the X headers define macros (None, Bool) that clash with other names.
#include <X11/Xlib.h>

#include "tests/integration/x_connect.h"
#include <X11/extensions/shape.h>

#include "tests/integration/program_test_support.h"
#include "tests/integration/process_stats.h"

namespace {

using process_stats::PeakResidentKb;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using program_test::ChooseMenuItem;
using program_test::Click;
using program_test::Eventually;
using program_test::Point;
using program_test::TestDisplay;
using program_test::Xdotool;

using Bytes = std::vector<std::uint8_t>;

constexpr int kFrames[] = {1, 2, 3, 4, 100, 101, 102, 103, 104};
// The landing shows frame 2 at once: a fault there shows soon after the
// first fall.
constexpr int kFaultyFrame = 2;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::uint32_t Get32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A built-in frame (a bitmap resource, no file header) as a .BMP file.
Bytes BmpFileOf(const Bytes& dib) {
    const std::uint32_t headerSize = Get32(dib, 0);
    const std::uint32_t bits = std::uint32_t(dib[14]) | std::uint32_t(dib[15]) << 8;
    std::uint32_t colours = Get32(dib, 32);
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put32(file, 2, std::uint32_t(14 + dib.size()));
    Put32(file, 10, 14 + headerSize + colours * 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

struct BadFileCase {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    std::string message;  // as shown by the default error handling
    // The most resident memory the program may have reached by the time of
    // the message; 0 for no check.
    long peak_resident_kb = 0;
};

// An 8-bit run-length frame file that declares width x height pixels and
// holds only the end-of-bitmap mark: 1080 bytes.
Bytes TinyRunLengthFrame(std::uint32_t width, std::uint32_t height) {
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes info(40, 0);
    Put32(info, 0, 40);
    Put32(info, 4, width);
    Put32(info, 8, height);
    info[12] = 1;        // planes
    info[14] = 8;        // bits per pixel
    Put32(info, 16, 1);  // BI_RLE8
    Put32(info, 20, 2);  // encoded bytes
    file.insert(file.end(), info.begin(), info.end());
    for (int i = 0; i < 256; ++i) file.insert(file.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    Put32(file, 10, std::uint32_t(file.size()));
    file.insert(file.end(), {0, 1});  // end of bitmap
    Put32(file, 2, std::uint32_t(file.size()));
    return file;
}

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

fs::path FramePath(const fs::path& folder) { return folder / ("Img" + std::to_string(kFaultyFrame) + ".BMP"); }

std::vector<BadFileCase> Cases() {
    const std::string frame = "Img" + std::to_string(kFaultyFrame) + ".BMP";
    return {
        {"missing_frame", [](const fs::path& f) { fs::remove(FramePath(f)); }, "File " + frame + " inesistente!"},
        {"folder_with_the_frame_name",
         [](const fs::path& f) {
             fs::remove(FramePath(f));
             fs::create_directory(FramePath(f));
         },
         frame + " è una cartella, non un file!"},
        {"truncated_frame",
         [](const fs::path& f) {
             Bytes b = ReadFile(FramePath(f));
             b.resize(b.size() / 2);
             WriteFile(FramePath(f), b);
         },
         "Bitmap data is truncated (" + frame + ")"},
        {"frame_of_absurd_size",
         [](const fs::path& f) {
             Bytes b = ReadFile(FramePath(f));
             Put32(b, 14 + 4, 1000000);
             Put32(b, 14 + 8, 1000000);
             WriteFile(FramePath(f), b);
         },
         "Bitmap size 1000000 x 1000000 is larger than 2048 x 2048 (" + frame + ")"},
        // A decompression bomb: a thousand bytes that would unpack to 64
        // million pixels. It is refused before its pixels are allocated, so
        // the program stays at its usual few MB.
        {"tiny_run_length_frame_of_8000_x_8000",
         [](const fs::path& f) { WriteFile(FramePath(f), TinyRunLengthFrame(8000, 8000)); },
         "Bitmap size 8000 x 8000 is larger than 2048 x 2048 (" + frame + ")", 16 * 1024},
        {"frame_that_is_no_bitmap",
         [](const fs::path& f) {
             const std::string text = "This is a text file, not a picture of a cow.\n";
             WriteFile(FramePath(f), Bytes(text.begin(), text.end()));
         },
         "Not a bitmap file (" + frame + ")"},
        {"missing_sound", [](const fs::path& f) { fs::remove(f / "SOUND1.WAV"); }, "File SOUND1.WAV inesistente!"},
    };
}

// A point inside the cow's shape, near the middle of its window, in root
// coordinates; nullopt when the window is gone or shows nothing.
std::optional<std::pair<int, int>> OpaquePoint(unsigned long window) {
    Display* display = OpenDisplayPatiently();
    if (!display) return std::nullopt;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<std::pair<int, int>> point;
    if (auto geometry = RootGeometry(window)) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
        long best = -1;
        for (int i = 0; i < count; ++i) {
            const XRectangle& r = rects[i];
            if (r.width < 3 || r.height < 1) continue;
            const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
            const long dx = cx - geometry->width / 2, dy = cy - geometry->height / 2;
            const long score = 1000000 - (dx * dx + dy * dy);
            if (score > best) {
                best = score;
                point = std::make_pair(geometry->x + cx, geometry->y + cy);
            }
        }
        if (rects) XFree(rects);
    }
    XCloseDisplay(display);
    return point;
}

class BadFiles : public ::testing::TestWithParam<BadFileCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("quorvel-bad-files-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path generated = QUORVEL_GENERATED_DIR;
        for (int n : kFrames)
            WriteFile(folder_ / ("Img" + std::to_string(n) + ".BMP"),
                      BmpFileOf(ReadFile(generated / ("frame_" + std::to_string(n) + ".dib"))));
        fs::copy_file(generated / "moo.wav", folder_ / "SOUND1.WAV");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Starts the cow on the spoilt folder and waits for the case's message
    // on stderr (or the program's end).
    std::unique_ptr<CowProcess> StartUntilReported(const BadFileCase& c, std::string& expected) {
        auto cow = CowProcess::Start({"--trace", "--external-res", "--speed", "1"}, {{"SDL_AUDIODRIVER", "dummy"}},
                                     folder_.string());
        expected = "quorvel: " + c.message + "\n";
        EXPECT_TRUE(Eventually(
            [&] { return cow->Stderr().find(expected) != std::string::npos || !cow->Running(); }, kStateDeadline))
            << "expected \"" << expected << "\" on stderr; got:\n"
            << cow->Stderr().substr(0, 4000);
        return cow;
    }

    fs::path folder_;
};

TEST_P(BadFiles, ReportedClearlyAndTheProgramStaysResponsive) {
    const BadFileCase& c = GetParam();
    c.spoil(folder_);

    // A field to walk on, so that the cow goes through all its actions (the
    // moo among them).
    XFixtureClient fixture(XfixturePath());
    fixture.Create("field 150 400 724 200");

    std::string expected;
    auto cow = StartUntilReported(c, expected);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow and quarantine are no measure of the program
    if (c.peak_resident_kb > 0) {
        const long peak = PeakResidentKb(cow->Pid());
        ASSERT_GT(peak, 0) << "no VmHWM for the program";
        EXPECT_LT(peak, c.peak_resident_kb) << "peak resident memory in kB";
    }
#endif
    EXPECT_EQ(cow->Stderr().find("quorvel: ", cow->Stderr().find(expected) + 1), std::string::npos)
        << "another error followed:\n"
        << cow->Stderr().substr(cow->Stderr().find(expected), 2000);

    // The clock has stopped: no new tick comes.
    const std::size_t ticks = cow->LineCount();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(cow->LineCount(), ticks) << "the clock went on after the error";

    // A drag still moves the cow's window.
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    auto start = RootGeometry(window);
    auto grip = OpaquePoint(window);
    ASSERT_TRUE(start && grip) << "no visible cow to grip";
    constexpr int kDx = -60, kDy = -120;
    Xdotool("mousemove --sync 0 0");
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(grip->first) + " " + std::to_string(grip->second) +
                        " mousedown 1"));
    for (int part = 1; part <= 4; ++part)
        Xdotool("mousemove --sync " + std::to_string(grip->first + kDx * part / 4) + " " +
                std::to_string(grip->second + kDy * part / 4));
    const bool moved = Eventually(
        [&] {
            auto now = RootGeometry(window);
            return now && now->x - start->x == kDx && now->y - start->y == kDy;
        },
        kStateDeadline);
    Xdotool("mouseup 1");
    EXPECT_TRUE(moved) << "the drag did not move the window";
    EXPECT_TRUE(cow->Running());

    // Closing from the menu shows the information box; its OK button ends
    // the program with status 0.
    auto body = OpaquePoint(window);
    ASSERT_TRUE(body) << "no visible cow to click";
    TestDisplay display;
    ASSERT_TRUE(ChooseMenuItem(
        display, window, [&] { return Point(*body); }, "c"));
    const unsigned long box = FindWindowByTitle("Zezurozadez", kStateDeadline);
    ASSERT_NE(box, 0u) << "no information box after choosing Chiudi";
    auto inner = RootGeometry(box);
    ASSERT_TRUE(inner);
    Xdotool("mousemove --sync 0 0");
    Click({inner->x + 112 + 37, inner->y + 160 + 12}, 1);
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr().substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(ExternalRes, BadFiles, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadFileCase>& param) {
                             return std::string(param.param.name);
                         });

// The first frame of all (the fall's first) missing or broken: after the
// message no window is to be seen, neither a cow nor an empty rectangle. The
// cow's window stays mapped, shaped to nothing, so that a close request still
// reaches the program: it shows the information box and ends with status 0.
constexpr int kFirstFrame = 3;

fs::path FirstFramePath(const fs::path& folder) { return folder / ("Img" + std::to_string(kFirstFrame) + ".BMP"); }

std::vector<BadFileCase> FirstFrameCases() {
    const std::string frame = "Img" + std::to_string(kFirstFrame) + ".BMP";
    return {
        {"missing_first_frame", [](const fs::path& f) { fs::remove(FirstFramePath(f)); },
         "File " + frame + " inesistente!"},
        {"first_frame_that_is_no_bitmap",
         [](const fs::path& f) {
             const std::string text = "Not a cow.\n";
             WriteFile(FirstFramePath(f), Bytes(text.begin(), text.end()));
         },
         "Not a bitmap file (" + frame + ")"},
    };
}

using BadFirstFrame = BadFiles;

TEST_P(BadFirstFrame, NoEmptyWindowIsShownAndACloseRequestStillEndsIt) {
    const BadFileCase& c = GetParam();
    c.spoil(folder_);
    std::string expected;
    auto cow = StartUntilReported(c, expected);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(cow->Running()) << cow->HowItEnded() << ":\n" << cow->Stderr();
    EXPECT_TRUE(cow->Lines().empty()) << "a step came before the error: the case spoils no first frame";

    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    TestDisplay display;
    ASSERT_TRUE(SyncWith(window)) << "waited for the cow to answer a sync request";
    EXPECT_TRUE(display.Viewable(window)) << "the window is no longer mapped: close requests cannot reach it";
    EXPECT_TRUE(display.ShapePixels(window, ShapeBounding).empty())
        << "the window shows pixels although no frame could be shown";

    display.SendDeleteWindow(window);
    const unsigned long box = FindWindowByTitle("Zezurozadez", kStateDeadline);
    ASSERT_NE(box, 0u) << "waited for the information box after the close request";
    display.SendDeleteWindow(box);
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr().substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(ExternalRes, BadFirstFrame, ::testing::ValuesIn(FirstFrameCases()),
                         [](const ::testing::TestParamInfo<BadFileCase>& param) {
                             return std::string(param.param.name);
                         });

// Frames and moo under names that differ in case from the usual ones, as a
// copy from another system may give them: the cow shows every frame of its
// walk and fall, and no error comes.
TEST_F(BadFiles, FilesNamedInAnotherCaseAreFound) {
    for (int n : kFrames) {
        const fs::path usual = folder_ / ("Img" + std::to_string(n) + ".BMP");
        fs::rename(usual, folder_ / ((n % 2 ? "img" : "IMG") + std::to_string(n) + (n % 2 ? ".bmp" : ".Bmp")));
    }
    fs::rename(folder_ / "SOUND1.WAV", folder_ / "sound1.wav");
    auto cow = CowProcess::Start({"--trace", "--external-res", "--speed", "1"}, {{"SDL_AUDIODRIVER", "dummy"}},
                                 folder_.string());
    std::set<long long> shown;
    const auto walked = cow->WaitFor(
        [&](const TraceLine& line) {
            if (line.IsTick()) shown.insert(line.Int("frame"));
            return shown.count(2) && shown.count(3) && shown.count(4);
        },
        kStateDeadline);
    EXPECT_TRUE(walked) << "waited for frames 2, 3 and 4; " << cow->HowItEnded() << ":\n"
                        << cow->Stderr().substr(0, 2000);
    EXPECT_EQ(cow->Stderr().find("quorvel: "), std::string::npos) << cow->Stderr().substr(0, 2000);
}

// The error stops the clock, and no step probes the desktop any more; the
// cow's window destroyed by another program still ends the program.
using BadFilesThenDestroyed = BadFiles;

TEST_P(BadFilesThenDestroyed, TheWindowDestroyedByAnotherProgramStillEndsIt) {
    const BadFileCase& c = GetParam();
    c.spoil(folder_);
    std::string expected;
    auto cow = StartUntilReported(c, expected);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const unsigned long window = cow->FindWindow(kStateDeadline);
    ASSERT_NE(window, 0u) << "waited for the cow's window";
    TestDisplay display;
    XDestroyWindow(display.get(), window);
    XFlush(display.get());
    auto status = cow->WaitExit(kStateDeadline);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << cow->Stderr().substr(0, 2000);
    EXPECT_NE(cow->Stderr().find("quorvel: another program destroyed the window"), std::string::npos)
        << cow->Stderr().substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(ExternalRes, BadFilesThenDestroyed, ::testing::Values(Cases().front()),
                         [](const ::testing::TestParamInfo<BadFileCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
