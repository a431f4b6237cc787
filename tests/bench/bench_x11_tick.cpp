// One walking tick's X work on a real X server, with 5 and with 100
// top-level windows of another process on the screen: the window probe's
// round trip and the four probes of a step (two feet, crown, front), then
// the mate's window moved, shaped and drawn with a built-in walking frame,
// the toolkit's events handled, and an XSync so that the server's own work
// for the tick is inside the measured time. Run it on an X server, e.g.
//   tests/integration/with-x.sh --wm build/tests/bench_x11_tick
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "app/resources/builtin_resources.h"
#include "controlli/zscreenmate/ZZoveziVavi.h"
#include "desktop/sim/sim_desktop.h"
#include "desktop/types.h"
#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_platform.h"
#include "desktop/x11/x11_window_probe.h"
#include "tests/bench/x11_bench_desktop.h"

namespace {

using desktop::TPoint;
using desktop::TRect;
using desktop::WindowHandle;

// A walking frame as the engine shows it: the picture with its markers
// painted over, its anchor offsets and its shape.
struct PreparedFrame {
    desktop::Bitmap picture;
    desktop::Region shape;
    std::int32_t anchorX = 0, anchorY = 0;
    std::int32_t stepDX = 0;
};

// The engine prepares the frames on the in-memory desktop, exactly as it
// would for the screen.
std::array<PreparedFrame, 2> WalkingFrames() {
    desktop::sim::SimDesktop desk;
    quorvel::BuiltinResources resources;
    auto form = desk.CreateForm("Quorvel");
    desktop::Desktop view = desk.View(resources);
    zscreenmate::TZZoveziVavi mate(view, *form);
    std::array<PreparedFrame, 2> frames;
    const std::int32_t ids[] = {3, 4}, moves[] = {8, 2};
    for (int i = 0; i < 2; ++i) {
        mate.ShowFrame(ids[i]);
        frames[i] = {mate.FrameBitmap(), *mate.Region(), mate.State().FAnchorX, mate.State().FAnchorY, moves[i]};
    }
    return frames;
}

using x11_bench::Fixture;
using x11_bench::Probe;

// The platform, the mate's window and the probe live as long as the process:
// only one platform may be open at a time.
struct Screen {
    Screen() {
        auto opened = desktop::x11::X11Platform::Open();
        if (auto* failure = std::get_if<std::string>(&opened)) throw std::runtime_error(*failure);
        platform = std::move(std::get<std::unique_ptr<desktop::x11::X11Platform>>(opened));
        form = std::make_unique<desktop::x11::X11MainForm>(*platform, "Quorvel");
        form->Show();
        probe = std::make_unique<desktop::x11::X11WindowProbe>(nullptr);
    }
    std::unique_ptr<desktop::x11::X11Platform> platform;
    std::unique_ptr<desktop::x11::X11MainForm> form;
    std::unique_ptr<desktop::x11::X11WindowProbe> probe;
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

// The X server is the process at the other end of our connection's socket.
pid_t ServerPid() {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(fl_display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
    return peer.pid;
}

// CPU time the process has used so far, in microseconds (utime + stime of
// /proc/PID/stat); -1 when it cannot be read.
double ProcessCpuMicroseconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');  // the command name may hold spaces
    if (pid <= 0 || end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    // Fields 3 to 13, then utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) fields >> field;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime)) return -1;
    return double(utime + stime) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Adds the X server's CPU time per iteration to the results.
class ServerCpu {
public:
    ServerCpu() : pid_(ServerPid()), start_(ProcessCpuMicroseconds(pid_)) {}
    void Report(benchmark::State& state) const {
        const double end = ProcessCpuMicroseconds(pid_);
        if (start_ < 0 || end < 0 || state.iterations() == 0) return;
        state.counters["server_cpu_us"] = (end - start_) / double(state.iterations());
    }

private:
    pid_t pid_;
    double start_;
};

// Top row and columns of the window the mate walks on, as the probe sees it.
bool FindGround(desktop::WindowProbe& probe, TRect& ground) {
    probe.BeginProbes();
    WindowHandle window = probe.WindowFromPoint({240, 150});
    return window != desktop::kNoWindow && probe.GetWindowRect(window, ground);
}

// What one tick does; the parts can be left out to see what each costs.
enum TickPart : int { kProbes = 1, kFrame = 2, kWholeTick = kProbes | kFrame };

// range(0): windows on the screen; range(1): the TickPart bits.
void BM_TickX11(benchmark::State& state) {
    Fixture(int(state.range(0)), "40 100 400 100");
    const int parts = int(state.range(1));
    Screen& screen = TheScreen();
    auto& form = *screen.form;
    // Newer windows of the fixture went on top; the mate stays above them.
    XRaiseWindow(fl_display, Window(form.Handle()));
    XSync(fl_display, False);
    TRect ground;
    if (!FindGround(*screen.probe, ground)) {
        state.SkipWithError("the ground window is not on the screen");
        return;
    }
    static const std::array<PreparedFrame, 2> frames = WalkingFrames();
    const std::int32_t firstX = ground.Left + 60, lastX = ground.Right - 60;
    std::int32_t x = firstX;
    std::int64_t step = 0;
    std::uintptr_t seen = 0;

    auto tick = [&] {
        const PreparedFrame& frame = frames[std::size_t(step++ & 1)];
        x += frame.stepDX;
        if (x > lastX) x = firstX;

        if (parts & kProbes) {
            // The step's probes, at the window's place before it moves.
            const std::int32_t L = form.Left(), T = form.Top(), XR = L + form.Width() - 1, Y = ground.Top;
            screen.probe->BeginProbes();
            seen += Probe(*screen.probe, {L, Y});
            seen += Probe(*screen.probe, {XR, Y});
            seen += Probe(*screen.probe, {L + (XR - L) / 2, T});
            seen += Probe(*screen.probe, {XR, T + (Y - T) / 2});
        }
        if (parts & kFrame) {
            // Place, size, shape, picture.
            form.SetTop(ground.Top - frame.anchorY);
            form.SetLeft(x - frame.anchorX);
            form.SetWidth(frame.picture.Width());
            form.SetHeight(frame.picture.Height());
            form.SetShape(&frame.shape);
            form.Draw(frame.picture);
        }
        Fl::check();
        XSync(fl_display, False);
    };
    // The probe's first look at new windows, and the window manager's work
    // for them, are no part of a tick.
    for (int i = 0; i < 100; ++i) tick();

    ServerCpu server;
    for (auto _ : state) tick();
    server.Report(state);
    benchmark::DoNotOptimize(seen);
    state.counters["windows"] = double(state.range(0));
}
// The fixture's windows only ever grow: every run with 5 windows comes first.
BENCHMARK(BM_TickX11)
    ->ArgNames({"windows", "parts"})
    ->Args({5, kWholeTick})
    ->Args({5, kProbes})
    ->Args({5, kFrame})
    ->Args({100, kWholeTick})
    ->Args({100, kProbes})
    ->Args({100, kFrame})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
