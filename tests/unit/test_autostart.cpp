// The autostart entry: where it goes, what its Exec line holds, writing and
// removing it in a temporary config folder, and the command line that asks
// for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/autostart.h"
#include "app/options.h"
#include "tests/unit/exec_line_reader.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Tests the autostart code from its small helpers up to the whole command. The first tests feed
// single values to the folder choice, the argument quoting and the fitness check. The next one
// builds a whole entry as text and has ReadExecLine undo it, so writer and reader must agree. The
// fixture tests let SetAutostart and RunAutostart work on real files under a temporary root and
// look at what is left on disk, mostly through ReadFile. The last test covers how the option
// parser splits --autostart from the other options.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An absolute XDG value wins; an unset, empty or relative one is passed over for .config under the
// home folder. The home value must be absolute too: "relative" with "also/relative" leaves no
// folder, and the answer is nullopt.
TEST(Autostart, FolderFollowsTheBaseDirectoryConvention) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<fs::path> folder;
    };
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", fs::path("/tmp/cfg/autostart")},
        {nullptr, "/home/u", fs::path("/home/u/.config/autostart")},
        {"", "/home/u", fs::path("/home/u/.config/autostart")},
        {"relative/cfg", "/home/u", fs::path("/home/u/.config/autostart")},
        {nullptr, nullptr, std::nullopt},
        {"relative", "also/relative", std::nullopt},
    };
    for (const auto& c : cases) {
        // Null stands for an unset variable, and a std::string must not be built from null, hence
        // the two guards.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(AutostartFolder(c.xdg, c.home), c.folder);
    }
}

// Two layers of escaping meet here. The quoting rule turns a"b into "a\"b", then the string
// value's rule doubles the backslash, giving "a\\"b". A percent sign is doubled but needs no
// quotes by itself. An empty argument must become a pair of quotes, or it would vanish from the
// line.
TEST(Autostart, ExecArgumentsAreQuotedOnlyWhenNeeded) {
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

// UnfitForExec returns a text that is empty when the value fits, so `fit` is compared with
// empty(). Tab is refused although the string escapes have a form for it. The NUL case passes its
// length, 5, because a plain literal would end at the NUL.
TEST(Autostart, OptionValuesAnEntryCannotHoldAreFound) {
    const std::pair<std::string, bool> cases[] = {
        {"--trace=x\nExec=touch p", false},
        {"a\rb", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"\x01", false},
        {"del\x7f", false},
        {"\xff", false},           // no UTF-8
        {"cut \xc3", false},       // a character cut short
        {"\xc0\xaf", false},       // an overlong '/'
        {"\xed\xa0\x80", false},   // a surrogate
        {"plain", true},
        {"with space and \"quotes\" $HOME `x` \\ 50% ~ ; | # * ?", true},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x90\x84", true},
        {"", true},
    };
    for (const auto& [argument, fit] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(UnfitForExec(argument).empty(), fit) << UnfitForExec(argument);
    }
}

// Each argument must survive three decoding passes. $HOME is written as "\\$HOME"; the string pass
// makes that "\$HOME", the percent pass leaves it alone, and the quote pass drops the backslash. A
// lone % would be taken for a field code and make the reader refuse the line.
TEST(Autostart, TheExecLineReadsBackAsTheSameArguments) {
    const std::vector<std::string> arguments = {
        "--speed", "6", "with space", "a\"b", "$HOME", "`date`", "back\\slash", "\\\"", "50%", "%f", "it's",
        "~user", "a;b", "a|b&c", "#x", "*?", "(x)", "<in>", "x=y z", "", "caf\xc3\xa9", "=", "%%"};
    const std::string program = "/opt/my cow/quorvel";
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    // A refused line comes back as nullopt, which never equals a vector, so a refusal fails here
    // as well.
    EXPECT_EQ(ReadExecLine(AutostartEntry(program, arguments)), expected);
}

// Gives each test a root that does not exist yet. The process id in the name keeps test processes
// running side by side apart, and the removal in the constructor clears what an earlier run with
// the same id may have left.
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
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
    // The newlines on both sides pin the whole line, so an extra or missing argument would not
    // match.
    EXPECT_NE(entry.find("\nExec=/usr/bin/quorvel --speed 6 --no-sound\n"), std::string::npos) << entry;
    EXPECT_FALSE(fs::exists(folder / "quorvel.desktop.new"));

    // Turning it on again replaces the entry.
    EXPECT_TRUE(SetAutostart(true, folder, "/usr/bin/quorvel", {}).ok);
    // The newline straight after the program shows that the earlier --speed 6 --no-sound are gone,
    // not merged in.
    EXPECT_NE(ReadFile(folder / "quorvel.desktop").find("\nExec=/usr/bin/quorvel\n"), std::string::npos);

    const auto off = SetAutostart(false, folder, "/usr/bin/quorvel", {});
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.report, "autostart off: removed " + (folder / "quorvel.desktop").string());
    EXPECT_FALSE(fs::exists(folder / "quorvel.desktop"));
    // Turning it off twice is no error: the second call finds nothing to remove and only words its
    // report differently.
    const auto again = SetAutostart(false, folder, "/usr/bin/quorvel", {});
    EXPECT_TRUE(again.ok);
    EXPECT_NE(again.report.find("already off"), std::string::npos) << again.report;
}

TEST_F(AutostartFolderTest, AnOptionValueWithANewlineIsRefusedWithStatus2AndNothingWritten) {
    const fs::path config = root / "config";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the setenv below may invalidate the pointer from getenv;
    // afterwards `saved` only tells set from unset.
    const std::string restore = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (const std::string& bad : {std::string("--trace=x\nExec=touch p"), std::string("--trace=\x1b[2J")}) {
        SCOPED_TRACE(bad);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunAutostart(true, {"--speed", "6", bad}), 2);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("cannot keep the option value"), std::string::npos) << said;
        // The first newline must be the last character, so the newline inside the refused value
        // may not reach the message as it is.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "the message is one line: " << said;
        EXPECT_FALSE(fs::exists(config / "autostart" / "quorvel.desktop"));
        // The refusal must also hold for a caller that goes to SetAutostart directly.
        EXPECT_FALSE(SetAutostart(true, config / "autostart", "/usr/bin/quorvel", {bad}).ok);
        EXPECT_FALSE(fs::exists(config / "autostart" / "quorvel.desktop"));
    }
    // An unset variable is removed again, not set to empty. The checks above are EXPECTs, which do
    // not leave the test on failure, so this is still reached.
    if (saved)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// A link planted in the autostart folder, beside the entry or at its name,
// to a file of the user's or to a file not there yet: writing the entry
// neither writes through it nor makes its target, and the entry is a file
// of its own.
TEST_F(AutostartFolderTest, ALinkPlantedInTheFolderIsNotWrittenThrough) {
    struct Case {
        const char* planted;  // the link's name in the folder
        bool target_exists;
    };
    for (const Case& c : {Case{"quorvel.desktop.new", true}, Case{"quorvel.desktop.new", false},
                          Case{"quorvel.desktop", true}, Case{"quorvel.desktop", false}}) {
        SCOPED_TRACE(std::string(c.planted) + (c.target_exists ? " to a file" : " to no file"));
        // Each round starts afresh; remove_all deletes a link itself and leaves its target alone.
        fs::remove_all(root);
        const fs::path folder = root / "autostart";
        fs::create_directories(folder);
        const fs::path target = root / "victim";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // SetAutostart runs.
        if (c.target_exists) std::ofstream(target) << "untouched";
        fs::create_symlink(target, folder / c.planted);

        const auto on = SetAutostart(true, folder, "/usr/bin/quorvel", {"--speed", "6"});
        EXPECT_TRUE(on.ok) << on.report;
        if (c.target_exists)
            EXPECT_EQ(ReadFile(target), "untouched");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was made";
        EXPECT_FALSE(fs::is_symlink(folder / "quorvel.desktop"));
        EXPECT_NE(ReadFile(folder / "quorvel.desktop").find("\nExec=/usr/bin/quorvel --speed 6\n"),
                  std::string::npos);
        // The mode must be 0644. status follows links, but the check above has already shown that
        // the entry is not one.
        EXPECT_EQ(fs::status(folder / "quorvel.desktop").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        // A planted link beside the entry may stay or go; any other name would be a leftover of
        // the writing.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(entry.path().filename() == "quorvel.desktop" || entry.path().filename() == c.planted)
                << "left behind: " << entry.path();
    }
}

TEST_F(AutostartFolderTest, AFolderThatCannotBeMadeIsReported) {
    // A regular file takes the place of the parent folder, so making the folder fails even for a
    // user whom permissions would not stop.
    fs::create_directories(root);
    std::ofstream(root / "file") << "in the way";
    const auto on = SetAutostart(true, root / "file" / "autostart", "/usr/bin/quorvel", {});
    EXPECT_FALSE(on.ok);
    EXPECT_NE(on.report.find("cannot create"), std::string::npos) << on.report;
}

// ParseOptions returns either Options or an error text, and std::get throws if it holds the other
// one. The --autostart option and its value are taken out while the rest keep their order. Without
// the option the field stays nullopt, which is distinct from off.
TEST(Options, AutostartKeepsTheCowOptions) {
    const auto parsed = ParseOptions({"--speed", "6", "--autostart", "on", "--no-sound"});
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.autostart, true);
    EXPECT_EQ(options.cowArguments, (std::vector<std::string>{"--speed", "6", "--no-sound"}));
    EXPECT_EQ(std::get<Options>(ParseOptions({"--autostart=off"})).autostart, false);
    EXPECT_EQ(std::get<Options>(ParseOptions({})).autostart, std::nullopt);

    // A missing value and an empty one are told apart: "--autostart" alone needs a value, while
    // "--autostart=" has one, the empty text, and it is rejected as such.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--autostart"}, "--autostart needs 'on' or 'off'"},
        {{"--autostart", "yes"}, "--autostart takes 'on' or 'off', not 'yes'"},
        {{"--autostart="}, "--autostart takes 'on' or 'off', not ''"},
    };
    for (const auto& [args, message] : bad) EXPECT_EQ(std::get<std::string>(ParseOptions(args)), message);
}

}  // namespace
}  // namespace quorvel
