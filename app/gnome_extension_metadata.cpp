/*
 * Adds the running Shell's major version to the installed metadata.json. ListRunningShellVersion
 * takes the number from the version text, checks that the copied form suits it, and lets
 * MetadataListingShellVersion edit the text in memory. The file is rewritten only if that text
 * changed.
 */
#include "app/gnome_extension_metadata.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace quorvel {

std::optional<int> GnomeShellMajor(const std::string& version) {
    static const std::regex number("GNOME Shell ([0-9]+)");
    std::smatch match;
    // More than four digits are refused, which also keeps stoi within the range of int.
    if (!std::regex_search(version, match, number) || match[1].length() > 4) return std::nullopt;
    return std::stoi(match[1]);
}

// Version 42 fits neither form, although GnomeExtensionForm answers "43" for it; this check keeps
// such a Shell out of the list.
bool GnomeExtensionFormFits(const std::string& form, int major) {
    if (form == "45") return major >= 45;
    if (form == "43") return major == 43 || major == 44;
    return false;
}

std::optional<std::string> MetadataListingShellVersion(const std::string& metadata, int major) {
    // The second group holds what stands between the brackets, and its position is where the text
    // is cut. The list may span several lines, as the class [^\]] matches newlines too.
    static const std::regex list(R"re(("shell-version"\s*:\s*\[)([^\]]*)\])re");
    std::smatch match;
    if (!std::regex_search(metadata, match, list)) return std::nullopt;
    const std::string entries = match[2];
    // Searching with the quotes keeps 48 from being found inside "148".
    const std::string quoted = "\"" + std::to_string(major) + "\"";
    if (entries.find(quoted) != std::string::npos) return metadata;
    const bool empty = entries.find('"') == std::string::npos;
    // Put after the last entry, before what stands between it and "]".
    const std::size_t last = entries.find_last_not_of(" \t\r\n");
    // Adding 48 to ["45", "46" ] gives ["45", "46", "48" ]: the space before the bracket moves
    // behind the new entry. In an empty list the new entry replaces any white space, and last is
    // not used.
    const std::string head = empty ? "" : entries.substr(0, last + 1) + ", ";
    const std::string tail = empty ? "" : entries.substr(last + 1);
    const auto at = std::size_t(match.position(2));
    return metadata.substr(0, at) + head + quoted + tail + metadata.substr(at + entries.size());
}

bool ListRunningShellVersion(const std::string& metadata_path, const std::string& version, const std::string& form) {
    const auto major = GnomeShellMajor(version);
    if (!major) return true;  // No Shell here: the copy stays as shipped.
    if (!GnomeExtensionFormFits(form, *major)) {
        std::printf("GNOME Shell %d loads neither form of the extension (43 and 44, or 45 and later).\n", *major);
        return true;
    }
    std::ifstream in(metadata_path, std::ios::binary);
    // The whole text is read before the output stream is opened, since opening it with trunc
    // empties the file.
    const std::string metadata{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto listed = MetadataListingShellVersion(metadata, *major);
    if (!listed) {
        std::fprintf(stderr, "quorvel: %s has no shell-version list\n", metadata_path.c_str());
        return false;
    }
    if (*listed == metadata) return true;
    std::ofstream out(metadata_path, std::ios::binary | std::ios::trunc);
    out << *listed;
    // Flushing here brings a failed write to light while it can still be reported; the stream's
    // destructor would drop the error silently.
    if (!out.flush()) {
        std::fprintf(stderr, "quorvel: cannot write %s\n", metadata_path.c_str());
        return false;
    }
    std::printf(
        "GNOME Shell %d is not among the versions the extension was tested on; the installed copy's metadata "
        "lists %d too, so that the Shell loads it.\n",
        *major, *major);
    return true;
}

}  // namespace quorvel
