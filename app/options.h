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
    // Where the trace lines go: empty for standard error (--trace), else the
    // file named by --trace=FILE.
    std::string traceFile;
    StartSettings start;
};

// The options, or the text of what is wrong with them.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
