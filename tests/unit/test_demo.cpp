// The demo GIF: the story the engine tells on the in-memory desktop, and the
// file written from it, decoded again with giflib: one image per step, the
// steps' real intervals as delays, and the cows' pixels where the engine
// placed them.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <unistd.h>

#include "tools/demo/demo_story.h"
#include "tools/demo/gif_writer.h"

namespace demo {
namespace {

constexpr std::int32_t kNotesTop = 120;  // the top of the window the story's cows land on

bool AnyStep(const std::vector<CowStep>& steps, const std::function<bool(const CowStep&)>& test) {
    return std::any_of(steps.begin(), steps.end(), test);
}

TEST(DemoStory, TheDefaultStoryIsTold) {
    const Story story = DefaultStory();
    const StoryRecord record = RunStory(story);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(record.errors.empty()) << record.errors.front();
    EXPECT_GE(story.endMs, 20000);
    EXPECT_LE(story.endMs, 30000);
    ASSERT_EQ(record.steps.size(), 2u);
    const auto& first = record.steps[0];
    const auto& second = record.steps[1];
    const std::int64_t closes = story.windows[1].closesAtMs;
    // A negative time means that the window never closes. Every step would then count as later
    // than the closing, and the last check below would pass on the first fall alone.
    ASSERT_GT(closes, 0);

    EXPECT_EQ(first.front().place, 3) << "falls in";
    // The place alone would accept any surface; the height ties the landing to this window.
    EXPECT_TRUE(AnyStep(first, [](const CowStep& s) { return s.place == 4 && s.position.Y == kNotesTop; }))
        << "lands on the window";
    EXPECT_TRUE(AnyStep(first, [](const CowStep& s) { return s.frame == 3 && s.place == 4; })) << "walks";
    EXPECT_TRUE(AnyStep(first, [](const CowStep& s) { return s.place == 13 && s.mirrored; }))
        << "turns at the end";
    EXPECT_TRUE(AnyStep(first, [](const CowStep& s) { return s.frame == 104; })) << "moos";
    EXPECT_GE(record.moos[0], 1);
    EXPECT_GE(record.meetings[0], 1) << "meets the second cow";
    EXPECT_GE(record.meetings[1], 1);
    EXPECT_TRUE(AnyStep(second, [](const CowStep& s) { return s.place == 4 && !s.mirrored && s.frame == 3; }))
        << "the second cow walks the other way";
    // Both cows also fall when they enter, so only falls after the closing time count.
    for (const auto* steps : {&first, &second})
        EXPECT_TRUE(AnyStep(*steps, [&](const CowStep& s) { return s.ms > closes && s.place == 3; }))
            << "falls when the window closes";
}

TEST(DemoStory, SeedsTellOtherStories) {
    const StoryRecord a = RunStory(SeededStory(1));
    const StoryRecord b = RunStory(SeededStory(2));
    EXPECT_TRUE(a.errors.empty());
    EXPECT_TRUE(b.errors.empty());
    // Only the first cow's places are compared, without times or frames. That is enough to tell
    // two stories apart and to show that a seed gives the same path again.
    auto positions = [](const StoryRecord& r) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const CowStep& s : r.steps[0]) out.emplace_back(s.position.X, s.position.Y);
        return out;
    };
    EXPECT_NE(positions(a), positions(b));
    EXPECT_EQ(positions(a), positions(RunStory(SeededStory(1)))) << "a seed repeats its story";
}

TEST(DemoStory, EveryStepHasItsPictureAndEveryPictureAStep) {
    const Story story = DefaultStory();
    const StoryRecord record = RunStory(story);
    // A picture may also be due to something other than a step: the start of the story, a cow
    // coming in or a window closing.
    std::set<std::int64_t> events{0};
    for (const auto& cow : story.cows) events.insert(cow.entersAtMs);
    for (const auto& w : story.windows)
        if (w.closesAtMs >= 0) events.insert(w.closesAtMs);
    std::set<std::int64_t> stepTimes;
    for (const auto& steps : record.steps)
        for (const CowStep& s : steps) stepTimes.insert(s.ms);

    std::vector<std::int64_t> frameTimes;
    for (const DemoFrame& f : record.frames) frameTimes.push_back(f.ms);
    for (std::size_t i = 0; i < frameTimes.size(); ++i) {
        SCOPED_TRACE("picture at " + std::to_string(frameTimes[i]) + " ms");
        EXPECT_TRUE(stepTimes.count(frameTimes[i]) || events.count(frameTimes[i]));
        if (i > 0) {
            EXPECT_GE(frameTimes[i] - frameTimes[i - 1], kMinFrameMs);
        }
        // A picture lasts until the next one, and the last until the story's end, so the delays
        // leave no gap.
        EXPECT_EQ(record.frames[i].delayMs,
                  (i + 1 < frameTimes.size() ? frameTimes[i + 1] : story.endMs) - frameTimes[i]);
    }
    // A step is shown at its time, or replaced within kMinFrameMs by the next.
    for (std::int64_t t : stepTimes) {
        // Finds the first picture at or after the step. With steps closer together than
        // kMinFrameMs, the earlier one has no picture of its own and the later picture has to
        // follow within that time.
        const auto at = std::lower_bound(frameTimes.begin(), frameTimes.end(), t);
        ASSERT_NE(at, frameTimes.end()) << t;
        EXPECT_LT(*at - t, kMinFrameMs) << "the step at " << t << " ms has no picture";
    }
}

TEST(GifDelays, CarryTheRoundingSoTheTotalStaysRight) {
    // GIF delays count hundredths of a second, and each is the difference between rounded running
    // totals. Four steps of 125 ms end at 12.5, 25, 37.5 and 50, rounded to 13, 25, 38 and 50,
    // which gives 13, 12, 13, 12. Three of 4 ms end at 0.4, 0.8 and 1.2, which gives 0, 1, 0. A
    // delay field has 16 bits, so 100000 is cut to 65535.
    const std::pair<std::vector<std::int64_t>, std::vector<int>> cases[] = {
        {{250, 250, 800}, {25, 25, 80}},
        {{125, 125, 125, 125}, {13, 12, 13, 12}},
        {{4, 4, 4}, {0, 1, 0}},
        {{1000000}, {65535}},
    };
    for (const auto& [ms, cs] : cases) {
        SCOPED_TRACE(::testing::PrintToString(ms));
        EXPECT_EQ(GifDelays(ms), cs);
    }
}

// A GIF decoded by giflib and painted picture by picture, as a viewer does.
class DecodedGif {
public:
    explicit DecodedGif(const std::string& path) {
        int error = 0;
        gif_ = DGifOpenFileName(path.c_str(), &error);
        if (!gif_) throw std::runtime_error(GifErrorString(error));
        if (DGifSlurp(gif_) != GIF_OK) throw std::runtime_error(GifErrorString(gif_->Error));
        // The canvas holds palette indexes, row by row, and starts out with index 0 everywhere.
        canvas_.assign(std::size_t(gif_->SWidth * gif_->SHeight), 0);
    }
    ~DecodedGif() { DGifCloseFile(gif_, nullptr); }
    int Count() const { return gif_->ImageCount; }
    int Width() const { return gif_->SWidth; }
    int Height() const { return gif_->SHeight; }
    int DelayCs(int i) const {
        // Zeroed first, so an image without a graphics control block reads as delay 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif_, i, &control);
        return control.DelayTime;
    }
    // Paints picture i over the ones before it.
    void Paint(int i) {
        const SavedImage& image = gif_->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                canvas_[std::size_t((d.Top + y) * gif_->SWidth + d.Left + x)] = image.RasterBits[y * d.Width + x];
    }
    desktop::TColor Pixel(int x, int y) const {
        // Colours come from the file's global palette, so the pictures must not bring palettes of
        // their own.
        const GifColorType c = gif_->SColorMap->Colors[canvas_[std::size_t(y * gif_->SWidth + x)]];
        return desktop::RGB(c.Red, c.Green, c.Blue);
    }

private:
    GifFileType* gif_ = nullptr;
    std::vector<GifByteType> canvas_;
};

struct GifCase {
    const char* name;
    // No seed selects the default story.
    std::optional<std::uint32_t> seed;
    int scale;
};

class DemoGif : public ::testing::TestWithParam<GifCase> {};

TEST_P(DemoGif, DecodesWithOneImagePerStepTheirDelaysAndTheCowsWhereTheEngineDrewThem) {
    const GifCase& c = GetParam();
    const Story story = c.seed ? SeededStory(*c.seed) : DefaultStory();
    const StoryRecord record = RunStory(story);
    // The process id and the case name keep tests that run side by side from writing to the same
    // file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("quorvel-demo-test-" + std::to_string(::getpid()) + "-" + c.name + ".gif");
    std::vector<GifPicture> pictures;
    // The pictures point into record.frames, so the record must stay alive and unchanged until
    // WriteGif returns.
    for (const DemoFrame& f : record.frames) pictures.push_back({&f.image, f.delayMs});
    WriteGif(path.string(), pictures, c.scale);

    DecodedGif gif(path.string());
    std::filesystem::remove(path);
    // An assertion rather than an expectation, because the loop below uses each image number as an
    // index into record.frames.
    ASSERT_EQ(gif.Count(), int(record.frames.size()));
    EXPECT_EQ(gif.Width(), story.screenWidth * c.scale);
    EXPECT_EQ(gif.Height(), story.screenHeight * c.scale);

    std::int64_t totalCs = 0, shownMs = 0;
    int cowPixelsChecked = 0;
    for (int i = 0; i < gif.Count(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const DemoFrame& frame = record.frames[std::size_t(i)];
        totalCs += gif.DelayCs(i);
        shownMs += frame.delayMs;
        // The running totals are compared, not single delays: one delay may be off by rounding,
        // but the sum may never be more than half a hundredth, 5 ms, away.
        EXPECT_LE(std::abs(totalCs * 10 - shownMs), 5) << "the delays drift from the steps' intervals";
        gif.Paint(i);
        // The cows are drawn in order; a pixel of a later cow may cover an
        // earlier one.
        for (std::size_t k = 0; k < frame.cows.size(); ++k) {
            const CowPicture& cow = frame.cows[k];
            for (std::int32_t y = 0; y < cow.drawn.Height(); ++y)
                for (std::int32_t x = 0; x < cow.drawn.Width(); ++x) {
                    const std::int32_t sx = cow.rect.Left + x, sy = cow.rect.Top + y;
                    // A pixel outside the cow's shape shows what is behind it; without a shape the
                    // whole rectangle belongs to the cow.
                    if (cow.shape && !cow.shape->Contains(x, y)) continue;
                    if (sx < 0 || sy < 0 || sx >= story.screenWidth || sy >= story.screenHeight) continue;
                    bool covered = false;
                    for (std::size_t later = k + 1; later < frame.cows.size(); ++later)
                        covered |= frame.cows[later].rect.Contains(sx, sy);
                    if (covered) continue;
                    // Each story pixel becomes a block of scale by scale, and its top right corner
                    // is sampled. At scale 2, story pixel (10, 5) is read at (21, 10), which would
                    // also show a block shifted or drawn too narrow.
                    ASSERT_EQ(gif.Pixel(sx * c.scale + c.scale - 1, sy * c.scale), cow.drawn.Pixel(x, y))
                        << "cow " << k << " pixel " << x << "," << y << " at " << sx << "," << sy;
                    ++cowPixelsChecked;
                }
        }
    }
    EXPECT_EQ(totalCs * 10, story.endMs);
    // Guards against a loop that skips every pixel and so passes without comparing anything.
    EXPECT_GT(cowPixelsChecked, 1000);
}

INSTANTIATE_TEST_SUITE_P(Stories, DemoGif,
                         ::testing::Values(GifCase{"default", std::nullopt, 2}, GifCase{"seed7", 7u, 1}),
                         [](const ::testing::TestParamInfo<GifCase>& param) {
                             // The case name becomes part of the test's name, where GoogleTest
                             // takes only letters, digits and underscores.
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace demo
