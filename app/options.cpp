/*
 * Turns the command-line words into an Options value or an error text, and builds the help and
 * version texts. ParseOptions walks the words once from left to right and returns at the first bad
 * one; TakesValue splits off an option's value, and SpeedFrom and ScaleFrom check the numbers.
 * Options that shape the running cow are also collected in cowArguments as the loop meets them.
 * Nothing is printed or carried out here: the caller acts on the result.
 */
#include "app/options.h"

#include <charconv>

#include "app/version.h"
#include "controlli/zscreenmate/tunables.h"

namespace quorvel {

namespace {

// Accepts text only when the whole of it is one decimal number within both bounds, which are
// inclusive. std::from_chars skips no blanks and takes no plus sign, so " 3" and "+3" are refused,
// as are empty text and numbers too large for 32 bits.
std::optional<std::int32_t> WholeNumberFrom(const std::string& text, std::int32_t lowest, std::int32_t highest) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The end check refuses trailing characters: "3x" parses as 3 but leaves ptr at the x.
    if (error != std::errc() || ptr != end || value < lowest || value > highest) return std::nullopt;
    return value;
}

using zscreenmate::kSpeedFactorDefault;
using zscreenmate::kSpeedFactorFastest;
using zscreenmate::kSpeedFactorSlowest;

// The factor is in milliseconds per unit, so the fastest value is the lower bound.
const std::string kSpeedRange = std::to_string(kSpeedFactorFastest) + " to " + std::to_string(kSpeedFactorSlowest);

std::optional<std::int32_t> SpeedFrom(const std::string& text) {
    return WholeNumberFrom(text, kSpeedFactorFastest, kSpeedFactorSlowest);
}
std::optional<std::int32_t> ScaleFrom(const std::string& text) { return WholeNumberFrom(text, 1, 4); }

// Whether args[i] is the option `name` with a value, given as "NAME VALUE" or
// "NAME=VALUE". On a match the value goes to `value` (i moves past a separate
// one); a separate value that is missing leaves `value` empty and sets
// `missing`.
bool TakesValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value,
                bool& missing) {
    const std::string& arg = args[i];
    if (arg == name) {
        // A missing value still counts as a match, so the caller can report it instead of calling
        // the option unknown.
        missing = i + 1 == args.size();
        // The next word is taken whatever it looks like: "--speed --trace" yields the value
        // "--trace", which the number check then refuses.
        if (!missing) value = args[++i];
        return true;
    }
    // The "=" belongs to the prefix, so "--speedy=3" does not match "--speed". "--speed=" matches
    // with an empty value and missing still false.
    if (arg.starts_with(name + "=")) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args, const char* gdkScale) {
    Options options;
    // An unusable GDK_SCALE such as "1.5" quietly becomes 1, while a bad --scale is an error. The
    // loop runs later, so --scale overrides it.
    if (gdkScale) options.scale = ScaleFrom(gdkScale).value_or(1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        bool missing = false;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--no-sound") {
            options.start.sound = false;
            options.cowArguments.push_back(arg);
        } else if (arg == "--external-res") {
            options.start.externalRes = true;
            options.cowArguments.push_back(arg);
        } else if (arg == "--trace") {
            options.trace = true;
            options.cowArguments.push_back(arg);
        } else if (arg.starts_with("--trace=")) {
            // Skips the 8 characters of "--trace=": "--trace=cow.log" leaves "cow.log".
            options.traceFile = arg.substr(8);
            if (options.traceFile.empty()) return std::string("--trace= needs a file name");
            options.trace = true;
            options.cowArguments.push_back(arg);
        } else if (TakesValue(args, i, "--autostart", value, missing)) {
            if (missing) return std::string("--autostart needs 'on' or 'off'");
            if (value != "on" && value != "off") return "--autostart takes 'on' or 'off', not '" + value + "'";
            // Not added to cowArguments: an autostart entry that repeated it would set up
            // autostart and exit instead of running the cow.
            options.autostart = value == "on";
        } else if (TakesValue(args, i, "--gnome-extension", value, missing)) {
            if (missing || value != "install") return std::string("--gnome-extension takes 'install'");
            options.gnomeExtensionInstall = true;
        } else if (TakesValue(args, i, "--speed", value, missing)) {
            if (missing) return "--speed needs a number from " + kSpeedRange;
            const auto speed = SpeedFrom(value);
            if (!speed) return "--speed takes a number from " + kSpeedRange + ", not '" + value + "'";
            options.start.speedFactor = *speed;
            // Stored as two words even when given as "--speed=N"; a repeated option is kept each
            // time, and the last one wins again when the list is parsed.
            options.cowArguments.insert(options.cowArguments.end(), {"--speed", value});
        } else if (TakesValue(args, i, "--scale", value, missing)) {
            if (missing) return std::string("--scale needs a number from 1 to 4");
            const auto scale = ScaleFrom(value);
            if (!scale) return "--scale takes a number from 1 to 4, not '" + value + "'";
            options.scale = *scale;
            // Stays false when the scale came from GDK_SCALE, which is not copied to cowArguments
            // either.
            options.scaleGiven = true;
            options.cowArguments.insert(options.cowArguments.end(), {"--scale", value});
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    return options;
}

// The speed limits come from the constants that SpeedFrom checks, but the scale's 1 to 4 is
// written out and must be changed together with ScaleFrom.
std::string HelpText() {
    return "Usage: quorvel [OPTION]...\n"
           "A cow that walks on the top of your windows.\n"
           "\n"
           "  --speed N        milliseconds per animation unit, " +
           std::to_string(kSpeedFactorFastest) + " (fastest) to " + std::to_string(kSpeedFactorSlowest) + ";\n"
           "                   " + std::to_string(kSpeedFactorDefault) + " by default\n"
           "  --scale N        draw the cow N times larger, 1 to 4; by default\n"
           "                   GDK_SCALE when it is one of those, else 1\n"
           "  --no-sound       never moo\n"
           "  --external-res   read the nine frames (Img1.BMP ... Img4.BMP,\n"
           "                   Img100.BMP ... Img104.BMP) and the sound (SOUND1.WAV)\n"
           "                   from the current directory, names in any case\n"
           "  --trace          write one line per animation step to standard error\n"
           "  --trace=FILE     write them to FILE instead\n"
           "  --autostart on|off\n"
           "                   start the cow (with the other options given) when\n"
           "                   you log in, or stop doing so; then exit\n"
           "  --gnome-extension install\n"
           "                   install the extension that shows the cow the\n"
           "                   windows of GNOME on Wayland, for you; then exit\n"
           "  --version        show the version and exit\n"
           "  --help           show this help and exit\n"
           "\n"
           "Right-click the cow for its menu; drag it with the left button.\n";
}

std::string VersionText() {
    std::string text = "quorvel " + std::string(kVersion) + "\n";
    // Entries without a value are left out; the others keep the record's order.
    for (const auto& [key, value] : kVersionRecord)
        if (!value.empty()) text += std::string(key) + ": " + std::string(value) + "\n";
    return text;
}

}  // namespace quorvel
