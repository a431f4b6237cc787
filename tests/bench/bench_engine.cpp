// What the engine costs on its own, on the in-memory desktop with the
// program's built-in frames and the cow's scripts: one whole tick (clock,
// move with its probes, classification, frame display, shape) while walking
// and while falling, the start of the longest script, the shape of every
// built-in frame, and the frame display with and without the cache of
// prepared built-in frames.
//   build/tests/bench_engine
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/behaviour_tables.h"
#include "app/resources/builtin_resources.h"
#include "app/main_form_bounds.h"
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "tests/support/mate_internals.h"
#include "desktop/sim/sim_desktop.h"

namespace {

using zscreenmate::TZZoveziVavi;

constexpr std::int32_t kFrameIds[] = {1, 2, 3, 4, 100, 101, 102, 103, 104};

// A cow on the in-memory desktop, set up as the host sets it up.
struct Cow {
    Cow() {
        zscreenmate::SharedSteps().Reset();
        form->Place(quorvel::kMainFormBounds.left, quorvel::kMainFormBounds.top, quorvel::kMainFormBounds.width,
                    quorvel::kMainFormBounds.height);
        mate = std::make_unique<TZZoveziVavi>(view, *form);
        mate->SetKeyColor(desktop::clWhite);
        mate->SetTolerance(desktop::clBlack);
        mate->OnNeedAction = [](zscreenmate::TZActionType kind, std::string& action) {
            switch (kind) {
                case zscreenmate::atFall: action = quorvel::kFall; break;
                case zscreenmate::atMeet: action = quorvel::kMeet; break;
                case zscreenmate::atLand: action = quorvel::kLanding; break;
                case zscreenmate::atEdge: action = quorvel::kEdge; break;
            }
        };
        for (auto line : quorvel::kGeneralActions) mate->Actions().Add(std::string(line));
        mate->SetAccelerateFall(true);
        mate->SetRunning(true);
        // Every loop-back is taken: a walk goes on walking.
        desk.drawFor = [](std::int32_t n) { return n - 1; };
    }

    // The in-memory desktop records everything done to it; a benchmark
    // clears the records now and then so they do not grow for ever.
    void ForgetRecords() {
        form->calls.clear();
        desk.drawRanges.clear();
        desk.posted.clear();
    }

    desktop::sim::SimDesktop desk{1024, 768};
    quorvel::BuiltinResources resources;
    std::unique_ptr<desktop::sim::SimForm> form = desk.CreateForm("Quorvel");
    desktop::Desktop view = desk.View(resources);
    std::unique_ptr<TZZoveziVavi> mate;
};

// One tick while the cow walks along a window 800 pixels wide. It is put
// back to the window's left part before it reaches the end, so every
// measured tick is a walking step (four probes: feet, crown, front).
void BM_TickWalking(benchmark::State& state) {
    Cow cow;
    cow.desk.AddWindow({{100, 400, 900, 700}, "Wide", 0, true});
    Internals(*cow.mate).FPosition = {300, 400};
    Internals(*cow.mate).FPlace = zscreenmate::mpOnSurface;
    cow.mate->StartAction(std::string(quorvel::kWalk));
    cow.mate->ShowFrame(3);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        cow.mate->TimerTick();
        if (cow.mate->State().FPosition.X > 700) Internals(*cow.mate).FPosition.X = 300;
        if ((++ticks & 1023) == 0) cow.ForgetRecords();
    }
    if (cow.mate->State().FPlace != zscreenmate::mpOnSurface || cow.mate->State().FActionText != quorvel::kWalk)
        state.SkipWithError("the cow stopped walking");
}
BENCHMARK(BM_TickWalking)->Unit(benchmark::kMicrosecond);

// One tick while the cow falls over an empty desktop (feet probes only).
// It is lifted back to the top before it lands.
void BM_TickFalling(benchmark::State& state) {
    Cow cow;
    Internals(*cow.mate).FPosition = {500, 0};
    Internals(*cow.mate).FPlace = zscreenmate::mpFalling;
    cow.mate->StartAction(std::string(quorvel::kFall));
    cow.mate->ShowFrame(3);
    std::int64_t ticks = 0;
    for (auto _ : state) {
        cow.mate->TimerTick();
        if (cow.mate->State().FPosition.Y > 600) {
            Internals(*cow.mate).FPosition.Y = 0;
            Internals(*cow.mate).FRepeatCount = 0;
        }
        if ((++ticks & 1023) == 0) cow.ForgetRecords();
    }
    if (cow.mate->State().FPlace != zscreenmate::mpFalling) state.SkipWithError("the cow stopped falling");
}
BENCHMARK(BM_TickFalling)->Unit(benchmark::kMicrosecond);

// Starting the longest built-in script (close-up and moo: 10 steps).
void BM_StartActionCloseUpAndMoo(benchmark::State& state) {
    Cow cow;
    Internals(*cow.mate).FPlace = zscreenmate::mpOnSurface;
    const std::string script(quorvel::kCloseUpAndMoo);
    for (auto _ : state) {
        cow.mate->StartAction(script);
        benchmark::DoNotOptimize(zscreenmate::SharedSteps().ActionFrames[0].Interval);
    }
    if (zscreenmate::SharedSteps().ActionFrames[7].Frame != 104) state.SkipWithError("the script was not parsed");
}
BENCHMARK(BM_StartActionCloseUpAndMoo)->Unit(benchmark::kMicrosecond);

// The shape of one built-in frame, from the mask the frame display makes of
// it (markers painted over), with the host's colour range.
void BM_BuildShapeRegion(benchmark::State& state) {
    Cow cow;
    const std::int32_t id = std::int32_t(state.range(0));
    cow.mate->ShowFrame(id);
    const desktop::Bitmap mask = cow.mate->MaskBitmap();
    std::size_t rects = 0;
    for (auto _ : state) {
        desktop::Region region = zscreenmate::BuildShapeRegion(mask, desktop::clWhite, desktop::clBlack);
        rects = region.rects.size();
        benchmark::DoNotOptimize(region);
    }
    state.counters["rects"] = double(rects);
    state.counters["pixels"] = double(mask.Width()) * mask.Height();
    if (rects == 0) state.SkipWithError("the frame has no shape");
}
BENCHMARK(BM_BuildShapeRegion)->DenseRange(1, 4)->DenseRange(100, 104)->Unit(benchmark::kMicrosecond);

// The built-in frame as a Windows bitmap file: the resource with a file
// header in front.
std::vector<std::uint8_t> BmpFileOf(std::span<const std::uint8_t> dib) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(dib[at]) | std::uint32_t(dib[at + 1]) << 8 | std::uint32_t(dib[at + 2]) << 16 |
               std::uint32_t(dib[at + 3]) << 24;
    };
    const std::uint32_t headerSize = u32(0);
    const std::uint32_t bitCount = std::uint32_t(dib[14]) | std::uint32_t(dib[15]) << 8;
    std::uint32_t colours = u32(32);
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    const std::uint32_t offBits = 14 + headerSize + 4 * colours;
    const std::uint32_t fileSize = 14 + std::uint32_t(dib.size());
    std::vector<std::uint8_t> file = {'B', 'M'};
    for (std::uint32_t v : {fileSize, 0u, offBits})
        for (int shift = 0; shift < 32; shift += 8) file.push_back(std::uint8_t(v >> shift));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// A folder of its own holding Img3.BMP and Img4.BMP, removed at the end.
struct FrameFiles {
    FrameFiles(const quorvel::BuiltinResources& resources) {
        char pattern[] = "/tmp/bench_engine.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        for (std::int32_t id : {3, 4}) {
            const auto bytes = BmpFileOf(*resources.FindBitmap(id));
            std::ofstream out(folder / ("Img" + std::to_string(id) + ".BMP"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    ~FrameFiles() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

// ShowFrame alternating the two walking frames, as a walk shows them:
// built-in frames come from the cache of prepared frames; with ExternalRes
// every call reads, mirrors, cleans and shapes the file anew.
void ShowWalkingFrames(benchmark::State& state, Cow& cow) {
    std::int64_t shown = 0;
    for (auto _ : state) {
        cow.mate->ShowFrame(3 + std::int32_t(shown & 1));
        if ((++shown & 1023) == 0) cow.ForgetRecords();
    }
    if (cow.form->drawCount == 0) state.SkipWithError("nothing was drawn");
}

void BM_ShowFrameBuiltinCached(benchmark::State& state) {
    Cow cow;
    Internals(*cow.mate).FPosition = {500, 400};
    ShowWalkingFrames(state, cow);
}
BENCHMARK(BM_ShowFrameBuiltinCached)->Unit(benchmark::kMicrosecond);

void BM_ShowFrameExternalFile(benchmark::State& state) {
    Cow cow;
    FrameFiles files(cow.resources);
    if (files.folder.empty()) {
        state.SkipWithError("cannot make a folder for the frame files");
        return;
    }
    cow.mate->SetExternalRes(true);
    cow.mate->SetExtFilePrefix((files.folder / "Img").string());
    Internals(*cow.mate).FPosition = {500, 400};
    ShowWalkingFrames(state, cow);
}
BENCHMARK(BM_ShowFrameExternalFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
