// Starting the cow with the desktop session: an entry in the XDG autostart
// folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) that a
// session manager reads at log-in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The folder of autostart entries, from the values of XDG_CONFIG_HOME and
// HOME (null when unset); none when neither gives an absolute path.
std::optional<std::filesystem::path> AutostartFolder(const char* xdgConfigHome, const char* home);

// One argument of an Exec line, quoted when it needs to be, as the desktop
// entry format asks (then escaped once more for the file's string value).
std::string ExecArgument(const std::string& argument);

// Why `argument` cannot go into a desktop entry's Exec line (a newline or
// another control character, or text that is no UTF-8: the format holds
// neither), empty when it can.
std::string UnfitForExec(const std::string& argument);

// The text of the entry that starts program with these arguments (each fit
// for an Exec line).
std::string AutostartEntry(const std::string& program, const std::vector<std::string>& arguments);

struct AutostartOutcome {
    bool ok = false;
    std::string report;  // what was done, or what went wrong
};

// Writes (on) or removes (off) the entry quorvel.desktop in folder.
AutostartOutcome SetAutostart(bool on, const std::filesystem::path& folder, const std::string& program,
                              const std::vector<std::string>& arguments);

// The command --autostart on|off: the folder from the environment, the
// running program's own path; prints the report and returns the exit status
// (2 when an option cannot be kept in the entry).
int RunAutostart(bool on, const std::vector<std::string>& arguments);

}  // namespace quorvel
