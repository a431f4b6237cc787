// --gnome-extension install: which form of the extension a GNOME Shell
// loads, and GNOME's list of enabled extensions with the cow's added, as
// gsettings reads and writes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/gnome_extension.h"
#include "app/gnome_extension_metadata.h"

namespace {

using quorvel::GnomeExtensionForm;
using quorvel::GnomeExtensionFormFits;
using quorvel::GnomeShellMajor;
using quorvel::MetadataListingShellVersion;
using quorvel::WithExtensionEnabled;

// The version is compared as a number: as text, "100" would sort before "45" and get the older
// form. A number alone is not enough either, as "something else 50" shows.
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

// Existing entries keep their order, the new one goes last, and the trailing newline is dropped.
// "@as []" is how an empty list of strings is written with its type.
TEST(GnomeExtension, AddsItselfToTheEnabledListOnce) {
    const std::string uuid = "quorvel@quorvel.test";
    const struct {
        const char* enabled;
        // No value means the text was not understood, so there is no new list to write over the
        // user's own.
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

// Only the digits before the dot count, so a pre-release such as "50.rc" reads as 50.
TEST(GnomeExtension, ReadsTheShellsMajorVersion) {
    EXPECT_EQ(GnomeShellMajor("GNOME Shell 48.7\n"), 48);
    EXPECT_EQ(GnomeShellMajor("GNOME Shell 50.rc\n"), 50);
    EXPECT_EQ(GnomeShellMajor("GNOME Shell 43.9"), 43);
    EXPECT_EQ(GnomeShellMajor(""), std::nullopt);
    EXPECT_EQ(GnomeShellMajor("gnome-shell: not found"), std::nullopt);
}

// The "43" form fits 43 and 44 only, while the "45" form has no upper limit. An unknown form fits
// no Shell.
TEST(GnomeExtension, EachFormFitsOnlyTheShellsThatLoadIt) {
    EXPECT_TRUE(GnomeExtensionFormFits("43", 43));
    EXPECT_TRUE(GnomeExtensionFormFits("43", 44));
    EXPECT_FALSE(GnomeExtensionFormFits("43", 42));
    EXPECT_FALSE(GnomeExtensionFormFits("43", 45));
    EXPECT_TRUE(GnomeExtensionFormFits("45", 45));
    EXPECT_TRUE(GnomeExtensionFormFits("45", 50));
    EXPECT_FALSE(GnomeExtensionFormFits("45", 44));
    EXPECT_FALSE(GnomeExtensionFormFits("", 48));
}

// The version is added after the last entry and the rest of the text stays byte for byte. A
// version already listed returns the input unchanged, an empty list gets no comma, and metadata
// without the key gives no value.
TEST(GnomeExtension, MetadataListsTheRunningShellOnce) {
    const std::string shipped = "{\n  \"uuid\": \"q@q\",\n  \"shell-version\": [\"45\", \"48\"],\n  \"url\": \"u\"\n}\n";
    const struct {
        std::string metadata;
        int major;
        std::optional<std::string> after;
    } cases[] = {
        {shipped, 50, "{\n  \"uuid\": \"q@q\",\n  \"shell-version\": [\"45\", \"48\", \"50\"],\n  \"url\": \"u\"\n}\n"},
        {shipped, 48, shipped},
        // "4" is not "45" or "48".
        {shipped, 4, "{\n  \"uuid\": \"q@q\",\n  \"shell-version\": [\"45\", \"48\", \"4\"],\n  \"url\": \"u\"\n}\n"},
        // Spread over lines, the closing bracket's indent kept.
        {"{\"shell-version\": [\n    \"45\"\n  ]}", 49, "{\"shell-version\": [\n    \"45\", \"49\"\n  ]}"},
        {"{\"shell-version\": []}", 49, "{\"shell-version\": [\"49\"]}"},
        {"{\"uuid\": \"q@q\"}", 49, std::nullopt},
    };
    // The metadata is printed on failure to tell the cases apart, as they have no names.
    for (const auto& c : cases) EXPECT_EQ(MetadataListingShellVersion(c.metadata, c.major), c.after) << c.metadata;
}

}  // namespace
