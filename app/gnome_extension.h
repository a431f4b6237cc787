// --gnome-extension install: the cow's GNOME Shell extension copied from the
// program's data into the user's extension folder, in the form the
// installed GNOME Shell loads (ES module from 45 on, imports.* before), and
// switched on in GNOME's settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// "45" for GNOME Shell 45 and later, "43" otherwise: the folder of the form
// under the program's data (gnome/43, gnome/45). `version` is what
// `gnome-shell --version` says ("GNOME Shell 43.9"); empty when unknown.
std::string GnomeExtensionForm(const std::string& version);

// The list of enabled extensions with `uuid` added, as gsettings reads and
// writes it ("['a@b', 'c@d']", "@as []"); nullopt for text it does not
// know.
std::optional<std::string> WithExtensionEnabled(const std::string& enabled, const std::string& uuid);

// The command: prints what it did and returns the exit status.
int RunGnomeExtensionInstall();

}  // namespace quorvel
