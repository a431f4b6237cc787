// Writing the files KWin and GNOME Shell run: never through a link planted in
// the folder, and only into a folder of the user's alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/x11/compositor/own_file.h"

namespace {

namespace fs = std::filesystem;
using desktop::x11::WriteOwnFile;

// Reading follows symbolic links, so a right text here doesn't prove that the name is a regular
// file. A file that can't be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OwnFileTest : public ::testing::Test {
protected:
    OwnFileTest() {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/own-file-test.XXXXXX";
        root_ = mkdtemp(pattern);
        folder_ = root_ / "folder";
        fs::create_directory(folder_);
        victim_ = root_ / "victim";
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a test reads it.
        std::ofstream(victim_) << "untouched";
    }
    ~OwnFileTest() override { fs::remove_all(root_); }

    // Nothing but the written file is left in the folder.
    void ExpectOnly(const std::string& name) {
        // An empty folder passes too, so the tests check the file's text first.
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_EQ(entry.path().filename(), name) << "left behind";
    }

    fs::path root_, folder_, victim_;
};

TEST_F(OwnFileTest, WritesAndReplacesTheFile) {
    EXPECT_EQ(WriteOwnFile(folder_, "script.js", "first", 0600), "");
    EXPECT_EQ(ReadFile(folder_ / "script.js"), "first");
    // The mask drops the set-id and sticky bits; what remains must be exactly 0600.
    EXPECT_EQ(fs::status(folder_ / "script.js").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(WriteOwnFile(folder_, "script.js", "second"), "");
    EXPECT_EQ(ReadFile(folder_ / "script.js"), "second");
    ExpectOnly("script.js");
}

TEST_F(OwnFileTest, ALinkPlantedAtTheNameIsReplacedNotFollowed) {
    fs::create_symlink(victim_, folder_ / "metadata.json");
    EXPECT_EQ(WriteOwnFile(folder_, "metadata.json", "ours"), "");
    EXPECT_EQ(ReadFile(victim_), "untouched");
    // is_symlink looks at the name itself, without following it.
    EXPECT_FALSE(fs::is_symlink(folder_ / "metadata.json"));
    EXPECT_EQ(ReadFile(folder_ / "metadata.json"), "ours");
    ExpectOnly("metadata.json");
}

TEST_F(OwnFileTest, RefusesAFolderThatIsALinkOrOpenToOthers) {
    const fs::path linked = root_ / "linked";
    fs::create_directory_symlink(folder_, linked);
    EXPECT_NE(WriteOwnFile(linked, "script.js", "ours"), "");
    EXPECT_FALSE(fs::exists(folder_ / "script.js")) << "written through a linked folder";

    // chmod ignores the umask, which could have taken write bits from a mode given at creation.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    EXPECT_NE(WriteOwnFile(folder_, "script.js", "ours"), "") << "wrote into a folder anybody can write to";
    // Without the write bits for others, the next refusal has to come from the owner alone.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);

    if (getuid() == 0) {  // another user's folder needs root to make
        ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
        EXPECT_NE(WriteOwnFile(folder_, "script.js", "ours"), "") << "wrote into another user's folder";
    }
    EXPECT_FALSE(fs::exists(folder_ / "script.js"));
    // Joined to the folder, this name would lead to victim_.
    EXPECT_NE(WriteOwnFile(folder_, "../victim", "ours"), "");
    EXPECT_EQ(ReadFile(victim_), "untouched");
}

}  // namespace
