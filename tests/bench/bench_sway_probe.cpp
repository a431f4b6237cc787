// One step's work of the window probe on sway, beside the same on X11
// (bench_x11_probe): BeginProbes (X's round trip; sway's tree is read again
// only on sway's events and, while a floating window is shown, once a
// second) and five probes, with 1 and with 10 floating native windows
// shown; and one reading of the tree alone (GET_TREE's round trip and the
// JSON), with sway's CPU time for it. Run inside a headless sway:
//   tests/integration/with-sway.sh build/tests/bench_sway_probe
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/types.h"
#include "desktop/x11/compositor/sway_ipc.h"
#include "desktop/x11/compositor/sway_tree.h"
#include "desktop/x11/compositor/sway_window_source.h"
#include "desktop/x11/x11_window_probe.h"

namespace {

using desktop::TPoint;

// CPU time the process has used so far, in microseconds (utime + stime of
// /proc/PID/stat); -1 when it cannot be read.
double ProcessCpuMicroseconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    if (pid <= 0 || end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime)) return -1;
    return double(utime + stime) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// sway is the process at the other end of its IPC socket.
pid_t SwayPid() {
    const char* path = std::getenv("SWAYSOCK");
    if (!path) return 0;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        peer.pid = 0;
    close(fd);
    return peer.pid;
}

int FloatingWindows() {
    desktop::x11::SwayIpcConnection sway;
    std::string why;
    if (sway.Open(std::getenv("SWAYSOCK"), why) != desktop::x11::SwayIpcOpened::kYes) return -1;
    auto reply = sway.Ask(desktop::x11::sway_ipc::kGetTree, "", 1000);
    return reply ? int(desktop::x11::ReadSwayTree(reply->payload).windows.size()) : -1;
}

// Opens floating foot windows until `count` are shown, each 300 x 200 at
// its own place.
void ShowWindows(int count) {
    for (int have = FloatingWindows(); have < count; have = FloatingWindows()) {
        const std::string name = "bench-" + std::to_string(have);
        const std::string x = std::to_string(40 + 60 * have), y = std::to_string(200 + 30 * have);
        std::system(("swaymsg -q exec 'foot --app-id=" + name + " sleep 1000'").c_str());
        while (FloatingWindows() <= have) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::system(("swaymsg -q '[app_id=" + name + "] floating enable, resize set 300 200, move position " + x +
                     " " + y + "'")
                        .c_str());
    }
}

void BM_OneStepOfProbesOnSway(benchmark::State& state) {
    ShowWindows(int(state.range(0)));
    desktop::x11::X11WindowProbe probe(nullptr);
    auto source = std::make_unique<desktop::x11::SwayWindowSource>(&desktop::x11::SessionSwaySockets);
    const desktop::x11::SwayWindowSource& sway = *source;
    probe.UseCompositorWindows(std::move(source));
    probe.BeginProbes();
    const TPoint points[] = {{40, 200}, {339, 200}, {140, 150}, {339, 250}, {900, 700}};
    const long reads_before = sway.TreeReads();
    const pid_t sway_pid = SwayPid();
    const double sway_cpu_before = ProcessCpuMicroseconds(sway_pid);
    for (auto _ : state) {
        probe.BeginProbes();
        std::uintptr_t seen = 0;
        for (TPoint point : points) seen += probe.WindowFromPoint(point);
        benchmark::DoNotOptimize(seen);
    }
    const double n = double(state.iterations());
    state.counters["windows"] = double(state.range(0));
    state.counters["tree_reads"] = double(sway.TreeReads() - reads_before) / n;
    const double sway_cpu_after = ProcessCpuMicroseconds(sway_pid);
    if (sway_cpu_before >= 0 && sway_cpu_after >= 0)
        state.counters["sway_cpu_us"] = (sway_cpu_after - sway_cpu_before) / n;
}
BENCHMARK(BM_OneStepOfProbesOnSway)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// The tree's reading alone: GET_TREE's round trip and the JSON read.
void BM_ReadSwayTree(benchmark::State& state) {
    desktop::x11::SwayIpcConnection sway;
    std::string why;
    if (sway.Open(std::getenv("SWAYSOCK"), why) != desktop::x11::SwayIpcOpened::kYes) {
        state.SkipWithError(("no sway: " + why).c_str());
        return;
    }
    std::size_t bytes = 0;
    const pid_t sway_pid = SwayPid();
    const double sway_cpu_before = ProcessCpuMicroseconds(sway_pid);
    for (auto _ : state) {
        auto reply = sway.Ask(desktop::x11::sway_ipc::kGetTree, "", 1000);
        if (!reply) {
            state.SkipWithError("sway did not answer");
            break;
        }
        bytes = reply->payload.size();
        benchmark::DoNotOptimize(desktop::x11::ReadSwayTree(reply->payload));
    }
    state.counters["json_bytes"] = double(bytes);
    const double sway_cpu_after = ProcessCpuMicroseconds(sway_pid);
    if (sway_cpu_before >= 0 && sway_cpu_after >= 0 && state.iterations() > 0)
        state.counters["sway_cpu_us"] = (sway_cpu_after - sway_cpu_before) / double(state.iterations());
}
BENCHMARK(BM_ReadSwayTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
