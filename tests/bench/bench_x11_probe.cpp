// One step's X work of the window probe: BeginProbes and five probes (two
// feet, crown, front, one more over the bare desktop), with 5 and with 100
// top-level windows of another process on the screen. Run on an X server:
//   tests/integration/with-x.sh build/tests/bench_x11_probe
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "desktop/types.h"
#include "desktop/x11/x11_window_probe.h"
#include "tests/integration/xfixture_client.h"

namespace {

using desktop::TPoint;
using desktop::TRect;
using desktop::WindowHandle;

// The windows stay from one run to the next; each run only adds the ones it
// lacks. The window the mate stands on is the first, so the lowest: a probe
// has to look past all the others to find it.
XFixtureClient& Fixture(int windows) {
    static std::unique_ptr<XFixtureClient> fixture;
    static int created = 0;
    if (!fixture) fixture = std::make_unique<XFixtureClient>(XFIXTURE_PATH);
    for (; created < windows; ++created) {
        if (created == 0) {
            fixture->Create("ground 40 60 200 100");
            continue;
        }
        int column = (created - 1) % 10, row = (created - 1) / 10;
        fixture->Create("w" + std::to_string(created) + " " + std::to_string(column * 100) + " " +
                        std::to_string(300 + row * 45) + " 90 35");
    }
    return *fixture;
}

// What the engine reads about the window under one probe point.
std::uintptr_t Probe(desktop::WindowProbe& probe, TPoint point) {
    WindowHandle window = probe.WindowFromPoint(point);
    WindowHandle top = window;
    while (window != desktop::kNoWindow) {
        top = window;
        window = probe.GetParent(top);
    }
    if (top == desktop::kNoWindow) return 0;
    TRect rect;
    probe.GetWindowRect(top, rect);
    return probe.GetWindowText(top).size() + probe.GetWindowStyle(top) +
           std::uintptr_t(probe.IsWindowVisible(top)) + std::uintptr_t(rect.Top);
}

void BM_OneStepOfProbes(benchmark::State& state) {
    Fixture(int(state.range(0)));
    desktop::X11WindowProbe probe(nullptr);
    const TPoint points[] = {
        {40, 60},    // left foot, on the ground window
        {239, 60},   // right foot
        {140, 10},   // crown, over the bare desktop
        {239, 100},  // front
        {700, 150},  // the bare desktop
    };
    for (auto _ : state) {
        probe.BeginProbes();
        std::uintptr_t seen = 0;
        for (TPoint point : points) seen += Probe(probe, point);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["windows"] = double(state.range(0));
}
BENCHMARK(BM_OneStepOfProbes)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
