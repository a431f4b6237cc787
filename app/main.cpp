// The program entry: the cow on the X11 desktop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/autostart.h"
#include "app/gnome_extension.h"
#include "app/options.h"
#include "app/run_cow.h"
#include "desktop/x11/x11_platform.h"

namespace {

// Open returns either a platform or a message saying why there is none. The platform stays owned
// by opened, so it lives until RunCow has returned.
int RunOnX11(const quorvel::Options& options, std::chrono::steady_clock::time_point start) {
    auto opened = desktop::x11::X11Platform::Open(options.scale);
    if (auto* failure = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    return quorvel::RunCow(*std::get<std::unique_ptr<desktop::x11::X11Platform>>(opened), options, start);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken before anything else, so the start time passed on to RunCow also covers parsing the
    // options.
    const auto start = std::chrono::steady_clock::now();
    const auto parsed =
        quorvel::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("GDK_SCALE"));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "quorvel: %s\nTry 'quorvel --help'.\n", error->c_str());
        // A bad command line exits with 2, and failures while running with 1, so a script can tell
        // them apart.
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
    // The option is set for both on and off; its presence selects the command and its value the
    // direction. Like the ones around it, this command finishes without opening the X11 display.
    if (options.autostart) return quorvel::RunAutostart(*options.autostart, options.cowArguments);
    if (options.gnomeExtensionInstall) return quorvel::RunGnomeExtensionInstall();
    try {
        return RunOnX11(options, start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        return 1;
    }
}
