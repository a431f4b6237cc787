// The program entry: the cow on the Windows desktop. A GUI program (no
// console window); the command line is the same as on X11.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/autostart_win32.h"
#include "app/options.h"
#include "app/run_cow.h"
#include "desktop/win32/win32_platform.h"
#include "desktop/win32/win32_resources.h"
#include "desktop/win32/win32_scale.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

#include <shellapi.h>

namespace {

// The captions of the program's message boxes. None is "Quorvel" alone, the
// mates' title: a running cow would take such a box for a fellow mate.
constexpr const wchar_t* kMessageCaption = L"Quorvel - errore";
constexpr const wchar_t* kHelpCaption = L"Quorvel - aiuto";
constexpr const wchar_t* kVersionCaption = L"Quorvel - versione";
constexpr const wchar_t* kAutostartCaption = L"Quorvel - avvio automatico";

// The arguments as UTF-8, without the program's name.
std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(desktop::win32::Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// Whether the program was given somewhere to write: a console, a pipe or a
// file (started from a console with redirection, or under Wine).
bool HasStandardHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Text for the user: on the standard stream when there is one, else in a
// message box, since a GUI program started from Explorer has neither.
void Tell(const std::string& text, bool isError, const wchar_t* caption = kMessageCaption) {
    const DWORD which = isError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (HasStandardHandle(which)) {
        std::FILE* stream = isError ? stderr : stdout;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
        return;
    }
    const std::wstring wide = desktop::win32::Widen(text);
    MessageBoxW(nullptr, wide.c_str(), caption, MB_OK | (isError ? MB_ICONERROR : MB_ICONINFORMATION));
}

int RunOnWindows(const quorvel::Options& options, std::chrono::steady_clock::time_point start) {
    // The cow at a whole scale from the display's DPI (crisp, never
    // stretched), unless --scale names one.
    const int scale =
        options.scaleGiven ? options.scale : desktop::win32::WholeScaleForDpi(desktop::win32::ScreenDpi());
    auto opened = desktop::win32::Win32Platform::Open(scale, !options.scaleGiven);
    if (auto* failure = std::get_if<std::string>(&opened)) {
        Tell(*failure + "\n", true);
        return 1;
    }
    // The frames and the moo come from the program's own resources.
    const desktop::win32::Win32Resources resources;
    return quorvel::RunCow(*std::get<std::unique_ptr<desktop::win32::Win32Platform>>(opened), options, start,
                           resources);
}

int Main() {
    const auto start = std::chrono::steady_clock::now();
    const auto parsed = quorvel::ParseOptions(CommandLineArguments());
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        Tell("quorvel: " + *error + "\nTry 'quorvel --help'.\n", true);
        return 2;
    }
    const auto& options = std::get<quorvel::Options>(parsed);
    if (options.help) {
        Tell(quorvel::HelpText(), false, kHelpCaption);
        return 0;
    }
    if (options.version) {
        Tell(quorvel::VersionText(), false, kVersionCaption);
        return 0;
    }
    if (options.autostart) {
        const auto outcome = quorvel::SetWindowsAutostart(*options.autostart, options.cowArguments);
        Tell(outcome.ok ? outcome.report + "\n" : "quorvel: " + outcome.report + "\n", !outcome.ok,
             outcome.ok ? kAutostartCaption : kMessageCaption);
        return outcome.ok ? 0 : 1;
    }
    return RunOnWindows(options, start);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    // No system dialog for a missing drive, a crash or a file that cannot be
    // opened: the program reports what it can and ends quietly otherwise.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    try {
        return Main();
    } catch (const std::exception& e) {
        Tell(std::string("quorvel: ") + e.what() + "\n", true);
        return 1;
    } catch (...) {
        Tell("quorvel: unknown error\n", true);
        return 1;
    }
}
