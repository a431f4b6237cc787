// The Shell versions an installed copy of the cow's GNOME Shell extension
// declares: GNOME refuses ("out of date") an extension whose metadata.json
// does not list its major version, so --gnome-extension install adds the
// running Shell's to the copy when the copy's form is the one that Shell
// loads.
#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The major version in what `gnome-shell --version` says ("GNOME Shell
// 48.7" gives 48); nullopt when it says something else.
std::optional<int> GnomeShellMajor(const std::string& version);

// Whether a Shell of this major version loads the extension's form ("43":
// imports.* for 43 and 44; "45": an ES module from 45 on).
bool GnomeExtensionFormFits(const std::string& form, int major);

// metadata.json's text with `major` in its "shell-version" list: the text
// itself when it is listed already, nullopt when there is no such list.
std::optional<std::string> MetadataListingShellVersion(const std::string& metadata, int major);

// Adds the running Shell's major version to the installed metadata.json
// when it is missing there and the form fits, and says so. `version` is
// what `gnome-shell --version` said. False when the file could not be
// rewritten.
bool ListRunningShellVersion(const std::string& metadata_path, const std::string& version, const std::string& form);

}  // namespace quorvel
