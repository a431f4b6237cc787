// One step's X work of the window probe: BeginProbes and five probes (two
// feet, crown, front, one more over the bare desktop), with 5 and with 100
// top-level windows of another process on the screen. Run on an X server:
//   tests/integration/with-x.sh build/tests/bench_x11_probe
#include <benchmark/benchmark.h>

#include <cstdint>

#include "desktop/types.h"
#include "desktop/x11/x11_window_probe.h"
#include "tests/bench/x11_bench_desktop.h"

namespace {

using desktop::TPoint;

using x11_bench::Fixture;
using x11_bench::Probe;

void BM_OneStepOfProbes(benchmark::State& state) {
    Fixture(int(state.range(0)), "40 60 200 100");
    desktop::x11::X11WindowProbe probe(nullptr);
    const TPoint points[] = {
        {40, 60},    // left foot, on the ground window
        {239, 60},   // right foot
        {140, 10},   // crown, over the bare desktop
        {239, 100},  // front
        {700, 150},  // the bare desktop
    };
    probe.BeginProbes();  // the first look at every window
    const std::uint64_t round_trips_before = probe.RoundTrips();
    for (auto _ : state) {
        probe.BeginProbes();
        std::uintptr_t seen = 0;
        for (TPoint point : points) seen += Probe(probe, point);
        benchmark::DoNotOptimize(seen);
    }
    state.counters["windows"] = double(state.range(0));
    state.counters["round_trips"] = double(probe.RoundTrips() - round_trips_before) / double(state.iterations());
}
BENCHMARK(BM_OneStepOfProbes)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
