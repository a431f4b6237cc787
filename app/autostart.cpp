/*
 * Keeps or removes the desktop entry that starts the cow at log-in. RunAutostart finds the folder
 * and the program's path, refuses values an Exec line cannot hold, and hands over to SetAutostart,
 * which deletes the entry or builds its text and writes it. Text passes through two steps that
 * must stay in this order: UnfitForExec rejects what no quoting can express, then ExecArgument
 * quotes and escapes the rest. Failures travel back as text in the outcome, and RunAutostart turns
 * them into a message and an exit status.
 */
#include "app/autostart.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "desktop/x11/compositor/own_file.h"

namespace quorvel {

namespace {

// Writing and removing share this name, so switching off finds the entry that switching on wrote.
constexpr const char* kEntryName = "quorvel.desktop";

// Characters that make an Exec argument need double quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// Follows the kernel's link to the running executable, which gives a full path however the program
// was started. If the link cannot be read, the bare name is used and has to be found on PATH.
std::filesystem::path RunningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("quorvel") : path;
}

// The text with its control characters and stray bytes shown as \xNN, for
// a message.
std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and print wrongly; as
        // unsigned it becomes \xE9. Valid UTF-8 beyond ASCII is escaped as well, byte by byte.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F && byte < 0x80) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace

std::optional<std::filesystem::path> AutostartFolder(const char* xdgConfigHome, const char* home) {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base
    // directory convention says.
    if (xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute())
        return std::filesystem::path(xdgConfigHome) / "autostart";
    // A null, empty or relative XDG_CONFIG_HOME all end up here: "conf" with HOME "/home/u" gives
    // /home/u/.config/autostart.
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / ".config" / "autostart";
    return std::nullopt;
}

namespace {

// The length of the UTF-8 character at `text[i]`, 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The lead byte fixes the length: 0xC3 announces two bytes. Continuation bytes 0x80 to 0xBF
    // cannot lead, 0xC0 and 0xC1 could only begin overlong forms, and leads from 0xF5 lie beyond
    // Unicode; all of them give 0.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                               : 0;
    // This has to come before the loop, which reads up to length - 1 bytes further on; a character
    // cut off by the end of the text is refused here.
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
    if (lead == 0xED && byte(i + 1) > 0x9F) return 0;
    if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
    if (lead == 0xF4 && byte(i + 1) > 0x8F) return 0;
    return length;
}

}  // namespace

// Moves on by whole characters, so the control test sees only lead bytes, and reports the first
// problem it meets. An empty argument is fit, since ExecArgument can write it as a pair of quotes.
std::string UnfitForExec(const std::string& argument) {
    for (std::size_t i = 0; i < argument.size();) {
        const unsigned char c = static_cast<unsigned char>(argument[i]);
        if (c < 0x20 || c == 0x7F) return c == '\n' ? "it holds a newline" : "it holds a control character";
        const std::size_t length = Utf8Length(argument, i);
        if (length == 0) return "it is no UTF-8 text";
        i += length;
    }
    return {};
}

// Works in two passes, quoting for the Exec line and then escaping for the file's string value.
// The argument a$b becomes "a\$b" in the first pass and "a\\$b" in the second, and a single
// backslash ends up as four. 50% needs no quotes but still turns into 50%%.
std::string ExecArgument(const std::string& argument) {
    std::string quoted;
    // An empty argument has no reserved character, yet without quotes it would vanish from the
    // line and shift the arguments after it.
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

// Puts the arguments on one line without checking them; a newline in one would end the Exec key
// early, so callers run UnfitForExec first.
std::string AutostartEntry(const std::string& program, const std::vector<std::string>& arguments) {
    std::string exec = ExecArgument(program);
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
    // Only switching on writes the arguments, so an unfit one does not stop the entry from being
    // removed. The program's path is not checked here; RunAutostart does that before calling.
    for (const std::string& argument : arguments)
        if (on && !UnfitForExec(argument).empty())
            return {false, "cannot keep \"" + Printable(argument) + "\" in " + entry.string() + ": " + UnfitForExec(argument)};
    if (!on) {
        // remove returns false both for a missing file and for a failure, and only a failure sets
        // error. An entry that is already gone therefore counts as success.
        if (!std::filesystem::remove(entry, error)) {
            if (error) return {false, "cannot remove " + entry.string() + ": " + error.message()};
            return {true, "autostart was already off: " + entry.string() + " does not exist"};
        }
        return {true, "autostart off: removed " + entry.string()};
    }
    std::filesystem::create_directories(folder, error);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the folder is already there.
    if (error) return {false, "cannot create " + folder.string() + ": " + error.message()};
    // Written beside the entry and renamed over it, so a session that starts
    // meanwhile never reads half an entry; the file beside it is made new,
    // so a link planted in the folder is never written through.
    const std::string unwritten = desktop::x11::WriteOwnFile(folder, kEntryName, AutostartEntry(program, arguments));
    if (!unwritten.empty()) return {false, unwritten};
    return {true, "autostart on: wrote " + entry.string()};
}

// Returns 1 when there is no folder or the change fails, and 2 when an option value or the
// program's path cannot go into the entry. Both are checked before anything is written, and only
// when switching on.
int RunAutostart(bool on, const std::vector<std::string>& arguments) {
    const auto folder = AutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (!folder) {
        std::fprintf(stderr, "quorvel: neither XDG_CONFIG_HOME nor HOME names a folder for autostart\n");
        return 1;
    }
    const std::string program = RunningProgram().string();
    for (const std::string& argument : arguments) {
        const std::string unfit = UnfitForExec(argument);
        if (!unfit.empty() && on) {
            std::fprintf(stderr, "quorvel: --autostart on cannot keep the option value \"%s\": %s\n",
                         Printable(argument).c_str(), unfit.c_str());
            return 2;
        }
    }
    if (on && !UnfitForExec(program).empty()) {
        std::fprintf(stderr, "quorvel: --autostart on cannot name the program \"%s\" in an entry: %s\n",
                     Printable(program).c_str(), UnfitForExec(program).c_str());
        return 2;
    }
    const auto outcome = SetAutostart(on, *folder, program, arguments);
    std::fprintf(outcome.ok ? stdout : stderr, "%s%s\n", outcome.ok ? "" : "quorvel: ", outcome.report.c_str());
    return outcome.ok ? 0 : 1;
}

}  // namespace quorvel
