/*
 * Installs the GNOME Shell extension for the current user and tries to enable it. The output of
 * gnome-shell picks the form to copy; the files go into the user's extension folder, and the
 * metadata is then adjusted to the running Shell. Last, the list of enabled extensions is read
 * through gsettings, extended and written back. A failure while copying or adjusting ends the
 * command with status 1, whereas failing to enable only prints instructions, since the files are
 * already in place.
 */
#include "app/gnome_extension.h"
#include "app/gnome_extension_metadata.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "desktop/x11/compositor/gnome_window_source.h"
#include "desktop/x11/compositor/own_file.h"
#include "desktop/x11/compositor/program_data.h"

extern char** environ;

namespace quorvel {

namespace {

// Runs a program found on PATH with an argument vector (no shell); its
// standard output in `output`. The exit status, or -1 when it did not run.
int Run(const std::vector<std::string>& command, std::string& output) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    // posix_spawnp takes non-const pointers. They point into the strings of command, which must
    // stay unchanged until the spawn; the null pointer marks the end of the list.
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it stays open, read never
    // reports the end of the output and the loop below would hang.
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return -1;
    }
    char buffer[4096];
    // Drains the pipe before waiting, because a child with more output than the pipe holds would
    // block and never exit. The text is appended, so output keeps whatever it held before.
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal has no exit status and counts as not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// False when the file cannot be opened; content is then replaced by an empty string. An empty file
// is read successfully.
bool ReadWholeFile(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    content = text.str();
    return bool(file);
}

std::filesystem::path UserExtensionFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = data && *data == '/'
                                     ? std::filesystem::path(data)
                                     : std::filesystem::path(home ? home : "") / ".local" / "share";
    return base / "gnome-shell" / "extensions" / desktop::x11::kGnomeExtensionUuid;
}

}  // namespace

// "GNOME Shell 48.7" gives 48 and so "45". Text without a match, including an empty string, falls
// back to "43".
std::string GnomeExtensionForm(const std::string& version) {
    static const std::regex number("GNOME Shell ([0-9]+)");
    std::smatch match;
    if (std::regex_search(version, match, number) && std::stoi(match[1]) >= 45) return "45";
    return "43";
}

// Accepts only an empty list or a list of single-quoted strings without backslashes. Anything else
// gives nullopt, so the caller never writes back a setting it could not read properly.
std::optional<std::string> WithExtensionEnabled(const std::string& enabled, const std::string& uuid) {
    static const std::regex empty(R"(\s*(@as\s*)?\[\s*\]\s*)");
    static const std::regex list(R"(\s*\[\s*('[^'\\]*'\s*,\s*)*'[^'\\]*'\s*\]\s*)");
    if (std::regex_match(enabled, empty)) return "['" + uuid + "']";
    if (!std::regex_match(enabled, list)) return std::nullopt;
    // The quotes are part of the search, so a uuid that is only a piece of a longer name does not
    // match. Cutting at the last bracket drops the newline that ends the gsettings output.
    if (enabled.find("'" + uuid + "'") != std::string::npos) return enabled.substr(0, enabled.rfind(']') + 1);
    // With "['a@b']" and the uuid c@d, the text before the bracket is kept and the result is
    // "['a@b', 'c@d']".
    return enabled.substr(0, enabled.rfind(']')) + ", '" + uuid + "']";
}

int RunGnomeExtensionInstall() {
    std::string version;
    // The exit status is not needed: if gnome-shell cannot be run, version stays empty, form "43"
    // is chosen and the metadata is left as copied.
    Run({"gnome-shell", "--version"}, version);
    const std::string form = GnomeExtensionForm(version);
    const auto target = UserExtensionFolder();
    std::error_code error;
    std::filesystem::create_directories(target, error);
    for (const std::string& file : {"gnome/" + form + "/extension.js", "gnome/" + form + "/metadata.json",
                                    std::string("gnome/windows.js")}) {
        // Written as a new file renamed into place: a link planted in the
        // folder is replaced, never followed, and the folder must be the
        // user's own (GNOME Shell runs what it holds).
        const std::string source = desktop::x11::ProgramDataFile(file);
        // Only the file name is kept, so both forms install to the same names and a later install
        // of the other form replaces the earlier one.
        const std::string name = std::filesystem::path(file).filename().string();
        std::string content;
        const std::string unwritten = source.empty() || !ReadWholeFile(source, content)
                                          ? "not in the program's data"
                                          : desktop::x11::WriteOwnFile(target, name, content);
        if (!unwritten.empty()) {
            std::fprintf(stderr, "quorvel: cannot install %s in %s: %s\n", file.c_str(), target.c_str(),
                         unwritten.c_str());
            return 1;
        }
    }
    // Needs the copied metadata.json, so it follows the loop; it comes before enabling so that a
    // failed adjustment leaves the setting untouched.
    if (!ListRunningShellVersion((target / "metadata.json").string(), version, form)) return 1;
    std::printf("Installed the GNOME Shell extension %s in %s.\n", desktop::x11::kGnomeExtensionUuid,
                target.c_str());

    std::string enabled;
    const bool read = Run({"gsettings", "get", "org.gnome.shell", "enabled-extensions"}, enabled) == 0;
    const auto updated = read ? WithExtensionEnabled(enabled, desktop::x11::kGnomeExtensionUuid) : std::nullopt;
    std::string ignored;
    // Reached with no value when the list could not be read or understood; the setting is then not
    // written and the user is told how to enable the extension.
    if (!updated || Run({"gsettings", "set", "org.gnome.shell", "enabled-extensions", *updated}, ignored) != 0) {
        std::printf("Switch it on in the Extensions app, or with: gnome-extensions enable %s\n",
                    desktop::x11::kGnomeExtensionUuid);
    }
    std::printf(
        "GNOME starts it at your next login; until then the cow walks on the windows of X11 programs and on the "
        "bottom of the screen.\n");
    return 0;
}

}  // namespace quorvel
