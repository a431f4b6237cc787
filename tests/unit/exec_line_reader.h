// A desktop entry's Exec line read back as a desktop's launcher reads it:
// the string value's escapes, then field codes (only %% is expected), then
// the quoting rules. For the tests and the fuzz target of the autostart
// entry; nullopt for a line a launcher would refuse.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline std::optional<std::vector<std::string>> ReadExecLine(const std::string& entry) {
    const std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos || entry.find("\nExec=", start + 1) != std::string::npos) return std::nullopt;
    const std::size_t end = entry.find('\n', start + 1);
    const std::string line = entry.substr(start + 6, end == std::string::npos ? std::string::npos : end - start - 6);
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            value += line[i];
            continue;
        }
        const char next = line[++i];
        value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    std::string expanded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            if (i + 1 == value.size() || value[i + 1] != '%') return std::nullopt;  // a field code
            ++i;
        }
        expanded += value[i];
    }
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < expanded.size()) {
        if (expanded[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        if (expanded[i] == '"') {
            for (++i; i < expanded.size() && expanded[i] != '"'; ++i) {
                if (expanded[i] == '\\' && i + 1 < expanded.size()) ++i;
                argument += expanded[i];
            }
            if (i == expanded.size()) return std::nullopt;  // an unclosed quote
            ++i;
        } else {
            for (; i < expanded.size() && expanded[i] != ' '; ++i) {
                if (kReserved.find(expanded[i]) != std::string_view::npos) return std::nullopt;
                argument += expanded[i];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}
