#include "app/run_cow.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "app/F_Ruziz.h"
#include "app/number_format.h"
#include "app/resources/builtin_resources.h"
#include "app/trace.h"
#include "app/trace_output.h"

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint32_t> WindowIcon() {
    const auto argb = IconArgb();
    std::vector<std::uint32_t> icon;
    icon.reserve(argb.size());
    for (const unsigned long value : argb) icon.push_back(static_cast<std::uint32_t>(value));
    return icon;
}

// Writes the trace lines of the running cow to the output.
void TraceTo(TForm1& form1, TraceOutput& output, Clock::time_point start) {
    auto& mate = form1.zsmMAIN;
    auto elapsed = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    mate.OnTick = [&mate, &output, elapsed, tick = std::int64_t(0)]() mutable {
        output.WriteLine(TickTraceLine(mate, ++tick, elapsed()));
    };
    mate.OnMeetMessage = [&mate, &output, elapsed](const desktop::TMsg& msg, bool handled) {
        output.WriteLine(MessageTraceLine(mate, msg, handled, elapsed()));
    };
}

// The first tick comes 100 ms after start; until then the window would show
// nothing of the cow. Showing the running action's first frame at once puts
// the cow's hooves at the top edge of the screen from the start.
void ShowFirstFrame(desktop::Platform& platform, desktop::MainForm& form, zscreenmate::TZZoveziVavi& mate) {
    form.Show();
    try {
        mate.ShowFrame(zscreenmate::SharedSteps().ActionFrames[std::size_t(mate.State().FStep)].Frame);
    } catch (const std::exception& e) {
        platform.ShowException(e.what());
    }
}

}  // namespace

int RunCow(desktop::Platform& platform, const Options& options, Clock::time_point start) {
    const BuiltinResources resources;
    return RunCow(platform, options, start, resources);
}

int RunCow(desktop::Platform& platform, const Options& options, Clock::time_point start,
           const desktop::Resources& resources) {
    desktop::Desktop desk{platform, platform.Probe(), platform.Sound(), resources, platform.Random()};
    const auto form = platform.CreateMainForm(TForm1::kCaption, WindowIcon());
    // Opened before the cow starts: a file that cannot be written ends the
    // program with its message.
    std::unique_ptr<TraceOutput> trace;
    if (options.trace) trace = std::make_unique<TraceOutput>(options.traceFile);
    StartSettings settings = options.start;
    settings.decimalSeparator = UserDecimalSeparator();
    TForm1 form1(desk, platform, *form, settings);
    if (trace) TraceTo(form1, *trace, start);
    ShowFirstFrame(platform, *form, form1.zsmMAIN);
    platform.Run(*form);
    return 0;
}

}  // namespace quorvel
