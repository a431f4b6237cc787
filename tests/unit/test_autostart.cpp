// The autostart entry: where it goes, what its Exec line holds, writing and
// removing it in a temporary config folder, and the command line that asks
// for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autostart.h"
#include "app/options.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored, so the tests can search for exact "\n" sequences. A file
// that cannot be opened gives an empty string, which makes the searches fail instead of throwing.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Autostart, FolderFollowsTheBaseDirectoryConvention) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<fs::path> folder;
    };
    // nullptr stands for an unset variable. An absolute xdg path wins; an unset, empty or relative
    // one falls back to home plus ".config", and when home is not absolute either there is no
    // folder at all.
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", fs::path("/tmp/cfg/autostart")},
        {nullptr, "/home/u", fs::path("/home/u/.config/autostart")},
        {"", "/home/u", fs::path("/home/u/.config/autostart")},
        {"relative/cfg", "/home/u", fs::path("/home/u/.config/autostart")},
        {nullptr, nullptr, std::nullopt},
        {"relative", "also/relative", std::nullopt},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, so unset values are replaced
        // before the trace text is joined.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(AutostartFolder(c.xdg, c.home), c.folder);
    }
}

TEST(Autostart, ExecArgumentsAreQuotedOnlyWhenNeeded) {
    // Two layers of escaping show here: a quote or dollar sign first gets a backslash, then that
    // backslash is doubled, so a"b becomes "a\\"b". A percent sign is doubled without needing
    // quotes, and an empty argument becomes a quoted pair so that it still counts as an argument.
    const std::pair<std::string, std::string> cases[] = {
        {"--speed", "--speed"},
        {"/usr/bin/quorvel", "/usr/bin/quorvel"},
        {"/opt/my cow/quorvel", "\"/opt/my cow/quorvel\""},
        {"a\"b", "\"a\\\\\"b\""},  // \" inside quotes, its backslash escaped again
        {"$HOME", "\"\\\\$HOME\""},
        {"50%", "50%%"},
        {"", "\"\""},
    };
    for (const auto& [argument, expected] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(ExecArgument(argument), expected);
    }
}

// The process id in the name keeps test programs running side by side apart. The constructor
// clears what an earlier run may have left but does not create root, so each test starts with no
// folder.
class AutostartFolderTest : public ::testing::Test {
protected:
    AutostartFolderTest() {
        root = fs::temp_directory_path() / ("quorvel-autostart-" + std::to_string(::getpid()));
        fs::remove_all(root);
    }
    ~AutostartFolderTest() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(AutostartFolderTest, OnWritesTheEntryWithTheOptionsAndOffRemovesIt) {
    const fs::path folder = root / "autostart";  // does not exist yet
    const auto on = SetAutostart(true, folder, "/usr/bin/quorvel", {"--speed", "6", "--no-sound"});
    EXPECT_TRUE(on.ok) << on.report;
    EXPECT_EQ(on.report, "autostart on: wrote " + (folder / "quorvel.desktop").string());
    const std::string entry = ReadFile(folder / "quorvel.desktop");
    // The searches below start with a newline, so a key must begin its line; the header is checked
    // separately because nothing precedes it.
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=/usr/bin/quorvel --speed 6 --no-sound\n"), std::string::npos) << entry;
    // No file under this second name may stay beside the finished entry.
    EXPECT_FALSE(fs::exists(folder / "quorvel.desktop.new"));

    // Turning it on again replaces the entry.
    EXPECT_TRUE(SetAutostart(true, folder, "/usr/bin/quorvel", {}).ok);
    // The newline straight after the program path shows that the options of the first entry are
    // gone.
    EXPECT_NE(ReadFile(folder / "quorvel.desktop").find("\nExec=/usr/bin/quorvel\n"), std::string::npos);

    const auto off = SetAutostart(false, folder, "/usr/bin/quorvel", {});
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.report, "autostart off: removed " + (folder / "quorvel.desktop").string());
    EXPECT_FALSE(fs::exists(folder / "quorvel.desktop"));
    // Switching off twice must still succeed; only the report tells that there was nothing to
    // remove.
    const auto again = SetAutostart(false, folder, "/usr/bin/quorvel", {});
    EXPECT_TRUE(again.ok);
    EXPECT_NE(again.report.find("already off"), std::string::npos) << again.report;
}

TEST_F(AutostartFolderTest, AFolderThatCannotBeMadeIsReported) {
    fs::create_directories(root);
    // The temporary stream closes at the end of this statement, so a plain file exists where the
    // next call needs a folder. That blocks creation even for a user whom permissions would not
    // stop.
    std::ofstream(root / "file") << "in the way";
    const auto on = SetAutostart(true, root / "file" / "autostart", "/usr/bin/quorvel", {});
    EXPECT_FALSE(on.ok);
    EXPECT_NE(on.report.find("cannot create"), std::string::npos) << on.report;
}

TEST(Options, AutostartKeepsTheCowOptions) {
    // The autostart pair sits between cow options on purpose: it must be taken out while the
    // others keep their order.
    const auto parsed = ParseOptions({"--speed", "6", "--autostart", "on", "--no-sound"});
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.autostart, true);
    EXPECT_EQ(options.cowArguments, (std::vector<std::string>{"--speed", "6", "--no-sound"}));
    EXPECT_EQ(std::get<Options>(ParseOptions({"--autostart=off"})).autostart, false);
    // No value means the option was not given, which differs from an explicit "off".
    EXPECT_EQ(std::get<Options>(ParseOptions({})).autostart, std::nullopt);

    // For these the returned variant must hold the message string; std::get throws, and so fails
    // the test, if it holds Options instead.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--autostart"}, "--autostart needs 'on' or 'off'"},
        {{"--autostart", "yes"}, "--autostart takes 'on' or 'off', not 'yes'"},
        {{"--autostart="}, "--autostart takes 'on' or 'off', not ''"},
    };
    for (const auto& [args, message] : bad) EXPECT_EQ(std::get<std::string>(ParseOptions(args)), message);
}

}  // namespace
}  // namespace quorvel
