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
    // The display's integer scale, 1 to 4: every pixel of the cow and of its
    // moves becomes scale x scale pixels on the screen.
    int scale = 1;
    // Whether --scale gave it (the Windows program otherwise takes it from
    // the display's DPI).
    bool scaleGiven = false;
    // Where the trace lines go: empty for standard error (--trace), else the
    // file named by --trace=FILE.
    std::string traceFile;
    StartSettings start;
    // --autostart on|off: write or remove the autostart entry and exit.
    std::optional<bool> autostart;
    // --gnome-extension install: install the cow's GNOME Shell extension
    // for this user and exit.
    bool gnomeExtensionInstall = false;
    // The options that shape the running cow, as given; an autostart entry
    // keeps them.
    std::vector<std::string> cowArguments;
};

// The options, or the text of what is wrong with them. gdkScale is the
// GDK_SCALE variable (nullptr when unset): the scale's default when it is a
// whole number from 1 to 4.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args,
                                                const char* gdkScale = nullptr);

std::string HelpText();
std::string VersionText();

}  // namespace quorvel
