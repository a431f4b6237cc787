// --gnome-extension install: which form of the extension a GNOME Shell
// loads, and GNOME's list of enabled extensions with the cow's added, as
// gsettings reads and writes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/gnome_extension.h"

namespace {

using quorvel::GnomeExtensionForm;
using quorvel::WithExtensionEnabled;

TEST(GnomeExtension, FormFollowsTheShellsVersion) {
    const struct {
        const char* version;
        const char* form;
    } cases[] = {
        {"GNOME Shell 43.9\n", "43"},
        {"GNOME Shell 44.2\n", "43"},
        {"GNOME Shell 45.0\n", "45"},
        {"GNOME Shell 48.4\n", "45"},
        {"GNOME Shell 100.1\n", "45"},
        // No Shell, or an answer it does not know: the form of this release.
        {"", "43"},
        {"something else 50", "43"},
    };
    for (const auto& c : cases) EXPECT_EQ(GnomeExtensionForm(c.version), c.form) << c.version;
}

TEST(GnomeExtension, AddsItselfToTheEnabledListOnce) {
    const std::string uuid = "quorvel@quorvel.test";
    const struct {
        const char* enabled;
        std::optional<std::string> after;
    } cases[] = {
        {"@as []\n", "['quorvel@quorvel.test']"},
        {"[]", "['quorvel@quorvel.test']"},
        {"['a@b']\n", "['a@b', 'quorvel@quorvel.test']"},
        {"['a@b', 'c@d']", "['a@b', 'c@d', 'quorvel@quorvel.test']"},
        {"['quorvel@quorvel.test', 'a@b']\n", "['quorvel@quorvel.test', 'a@b']"},
        // Not a list of plain names: left alone.
        {"", std::nullopt},
        {"['a@b'", std::nullopt},
        {"['it\\'s']", std::nullopt},
        {"No such schema “org.gnome.shell”", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WithExtensionEnabled(c.enabled, uuid), c.after) << c.enabled;
}

}  // namespace
