#include "desktop/x11/compositor/open_compositor_window_source.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/x11/compositor/gnome_window_source.h"
#include "desktop/x11/compositor/kwin_window_source.h"
#include "desktop/x11/compositor/program_data.h"
#include "desktop/x11/compositor/sway_window_source.h"

namespace desktop::x11 {

const char* const kNoNativeWindowsMessage =
    "quorvel: this Wayland desktop does not let the cow see its native windows; it walks on the windows of X11 "
    "programs and on the bottom of the screen";

namespace {

bool IsSet(const EnvironmentLookup& getenv, const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME").
bool DesktopNamed(const EnvironmentLookup& getenv, const std::string& name) {
    const char* value = getenv("XDG_CURRENT_DESKTOP");
    if (!value) return false;
    std::istringstream list(value);
    std::string entry;
    while (std::getline(list, entry, ':')) {
        if (entry == name) return true;
    }
    return false;
}

std::unique_ptr<CompositorWindowSource> OpenKWinWindowSource(XRootSize root, std::ostream& messages) {
    const std::string script = ProgramDataFile(kKWinScriptFile);
    std::string why = "the KWin script " + std::string(kKWinScriptFile) + " is not installed";
    std::unique_ptr<CompositorWindowSource> source;
    if (!script.empty()) source = KWinWindowSource::Open(script, root.width, root.height, why);
    if (!source) messages << "quorvel: cannot ask KWin for its windows: " << why << std::endl;
    return source;
}

// KWin's script and GNOME's extension answer asynchronously, and the cow
// drops in as soon as the program starts: a source is given up to this long
// to answer first, or the cow falls through the windows it has not been told
// of yet. The wait ends with the first answer, an error included (an
// extension not running); a Shell busy at login, or on a machine busy with
// other work, may take seconds to answer.
constexpr auto kFirstAnswerWait = std::chrono::milliseconds(5000);
constexpr auto kFirstAnswerPoll = std::chrono::milliseconds(10);

void AwaitFirstAnswer(CompositorWindowSource& source) {
    const auto deadline = std::chrono::steady_clock::now() + kFirstAnswerWait;
    for (source.Update(); !source.HasAnswered() && std::chrono::steady_clock::now() < deadline; source.Update())
        std::this_thread::sleep_for(kFirstAnswerPoll);
}

}  // namespace

CompositorSession DetectCompositorSession(const EnvironmentLookup& getenv) {
    if (!IsSet(getenv, "WAYLAND_DISPLAY")) return CompositorSession::kX11;
    if (IsSet(getenv, "SWAYSOCK") || IsSet(getenv, "I3SOCK")) return CompositorSession::kSway;
    if (DesktopNamed(getenv, "KDE")) return CompositorSession::kKde;
    if (DesktopNamed(getenv, "GNOME")) return CompositorSession::kGnome;
    return CompositorSession::kUnknown;
}

std::unique_ptr<CompositorWindowSource> OpenCompositorWindowSource(const EnvironmentLookup& getenv,
                                                                   std::ostream& messages, XRootSize root) {
    std::unique_ptr<CompositorWindowSource> source;
    switch (DetectCompositorSession(getenv)) {
        case CompositorSession::kX11: return nullptr;
        case CompositorSession::kSway: source = std::make_unique<SwayWindowSource>(&SessionSwaySockets); break;
        case CompositorSession::kKde: source = OpenKWinWindowSource(root, messages); break;
        case CompositorSession::kGnome: {
            std::string why;
            source = GnomeWindowSource::Open(root.width, root.height, messages, why);
            if (!source) messages << "quorvel: cannot ask GNOME Shell for its windows: " << why << std::endl;
            break;
        }
        case CompositorSession::kUnknown: break;
    }
    if (!source) messages << kNoNativeWindowsMessage << std::endl;
    return source;
}

std::unique_ptr<CompositorWindowSource> OpenCompositorWindowSource(XRootSize root) {
    auto source = OpenCompositorWindowSource([](const char* name) { return std::getenv(name); }, std::cerr, root);
    if (source) AwaitFirstAnswer(*source);
    return source;
}

}  // namespace desktop::x11
