// The command line.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/F_Ruziz.h"

namespace quorvel {

struct Options {
    bool help = false;
    bool version = false;
    bool trace = false;
    StartSettings start;
    // --autostart on|off: write or remove the autostart entry and exit.
    std::optional<bool> autostart;
    // The options that shape the running cow, as given; an autostart entry
    // keeps them.
    std::vector<std::string> cowArguments;
};

// The options, or the text of what is wrong with them.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
