// The program entry: the cow on the X11 desktop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/F_Ruziz.h"
#include "app/number_format.h"
#include "app/options.h"
#include "app/resources/builtin_resources.h"
#include "app/trace.h"
#include "desktop/x11/x11_main_form.h"
#include "desktop/x11/x11_platform.h"
#include "desktop/x11/x11_window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint32_t> WindowIcon() {
    const auto argb = quorvel::IconArgb();
    return std::vector<std::uint32_t>(argb.begin(), argb.end());
}

// Writes the trace lines of the running cow to standard error.
void TraceTo(quorvel::TForm1& form1, Clock::time_point start) {
    auto& mate = form1.zsmMAIN;
    auto elapsed = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    mate.OnTick = [&mate, elapsed, tick = std::int64_t(0)]() mutable {
        std::fprintf(stderr, "%s\n", quorvel::TickTraceLine(mate, ++tick, elapsed()).c_str());
    };
    mate.OnMeetMessage = [&mate, elapsed](const desktop::TMsg& msg, bool handled) {
        std::fprintf(stderr, "%s\n", quorvel::MessageTraceLine(mate, msg, handled, elapsed()).c_str());
    };
}

// The first tick comes 100 ms after start; until then the window would show
// nothing of the cow. Showing the running action's first frame at once puts
// the cow's hooves at the top edge of the screen from the start.
void ShowFirstFrame(desktop::x11::X11Platform& platform, desktop::MainForm& form,
                    zscreenmate::TZZoveziVavi& mate) {
    form.Show();
    try {
        mate.ShowFrame(zscreenmate::ActionFrames[std::size_t(mate.FStep)].Frame);
    } catch (const std::exception& e) {
        platform.ShowException(e.what());
    }
}

int RunCow(const quorvel::Options& options) {
    const auto start = Clock::now();
    auto opened = desktop::x11::X11Platform::Open();
    if (auto* failure = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    auto& platform = *std::get<std::unique_ptr<desktop::x11::X11Platform>>(opened);
    desktop::X11WindowProbe probe(std::getenv("DISPLAY"));
    quorvel::BuiltinResources resources;
    desktop::Desktop desk{platform, probe, platform.Sound(), resources, platform.Random()};
    desktop::x11::X11MainForm form(platform, quorvel::TForm1::kCaption, WindowIcon());
    quorvel::StartSettings settings = options.start;
    settings.decimalSeparator = quorvel::UserDecimalSeparator();
    quorvel::TForm1 form1(desk, platform, form, settings);
    if (options.trace) TraceTo(form1, start);
    ShowFirstFrame(platform, form, form1.zsmMAIN);
    platform.Run(form);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = quorvel::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help'.\n", error->c_str());
        return 2;
    }
    const auto& options = std::get<quorvel::Options>(parsed);
    if (options.help) {
        std::fputs(quorvel::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(quorvel::VersionText().c_str(), stdout);
        return 0;
    }
    try {
        return RunCow(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        return 1;
    }
}
