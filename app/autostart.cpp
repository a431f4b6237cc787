/*
 * Turns starting at log-in on or off by writing or deleting one desktop entry file. RunAutostart
 * picks the folder from the environment and the program path from the system, and hands both to
 * SetAutostart, which does the file work and reports the outcome as text. The entry's Exec line is
 * built argument by argument, with quoting and escaping applied to each. Nothing is printed below
 * RunAutostart; failures travel up in the outcome.
 */
#include "app/autostart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quorvel {

namespace {

constexpr const char* kEntryName = "quorvel.desktop";

// Characters that make an Exec argument need double quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// When the link cannot be read, the bare program name is used, which leaves the session to find it
// on PATH.
std::filesystem::path RunningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("quorvel") : path;
}

}  // namespace

std::optional<std::filesystem::path> AutostartFolder(const char* xdgConfigHome, const char* home) {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base
    // directory convention says.
    if (xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute())
        return std::filesystem::path(xdgConfigHome) / "autostart";
    // Reached also when XDG_CONFIG_HOME is empty, since an empty path is not absolute. A HOME of
    // /home/u gives /home/u/.config/autostart.
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config" / "autostart";
    return std::nullopt;
}

// Works in two passes, quoting first and escaping the result second, and the order matters. For $5
// the first pass gives "\$5" and the second "\\$5", both with their double quotes. 100% needs no
// quotes and becomes 100%%.
std::string ExecArgument(const std::string& argument) {
    std::string quoted;
    // An empty argument is quoted too, as "", or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(kReservedInExec) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // The Exec key is a string value: its backslashes are escaped again,
    // and a percent sign would be a field code.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

std::string AutostartEntry(const std::string& program, const std::vector<std::string>& arguments) {
    std::string exec = ExecArgument(program);
    // Each argument is quoted on its own, so the joining spaces remain separators and a space
    // inside an argument does not split it.
    for (const auto& argument : arguments) exec += " " + ExecArgument(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvel\n"
           "Comment=A small cow that walks on top of your windows\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=quorvel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

AutostartOutcome SetAutostart(bool on, const std::filesystem::path& folder, const std::string& program,
                              const std::vector<std::string>& arguments) {
    const auto entry = folder / kEntryName;
    std::error_code error;
    if (!on) {
        // remove returns false both for a missing file and for a failure; only error tells them
        // apart. A missing entry counts as success, so switching off twice is harmless.
        if (!std::filesystem::remove(entry, error)) {
            if (error) return {false, "cannot remove " + entry.string() + ": " + error.message()};
            return {true, "autostart was already off: " + entry.string() + " does not exist"};
        }
        return {true, "autostart off: removed " + entry.string()};
    }
    std::filesystem::create_directories(folder, error);
    // Tests error and not the return value, because create_directories also returns false when the
    // folder already exists.
    if (error) return {false, "cannot create " + folder.string() + ": " + error.message()};
    // Written beside the entry and renamed over it, so a session that starts
    // meanwhile never reads half an entry.
    const auto partial = folder / (std::string(kEntryName) + ".new");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << AutostartEntry(program, arguments);
        // Closed before the test, so that a failure while flushing the last bytes, such as a full
        // disk, is noticed before the rename replaces the old entry.
        out.close();
        if (!out) return {false, "cannot write " + partial.string()};
    }
    std::filesystem::rename(partial, entry, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return {false, "cannot write " + entry.string()};
    }
    return {true, "autostart on: wrote " + entry.string()};
}

int RunAutostart(bool on, const std::vector<std::string>& arguments) {
    const auto folder = AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!folder) {
        std::fprintf(stderr, "quorvel: neither XDG_CONFIG_HOME nor HOME names a folder for autostart\n");
        return 1;
    }
    const auto outcome = SetAutostart(on, *folder, RunningProgram().string(), arguments);
    std::fprintf(outcome.ok ? stdout : stderr, "%s%s\n", outcome.ok ? "" : "quorvel: ", outcome.report.c_str());
    return outcome.ok ? 0 : 1;
}

}  // namespace quorvel
