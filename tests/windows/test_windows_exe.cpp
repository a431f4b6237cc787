// Static checks of a built Windows program, read back from the .exe file:
// the kind of program it is, the DLLs it needs, and its resources, byte for
// byte the same as the ones the X11 program carries.
//
//   test_windows_exe [gtest options] <quorvel.exe> <i386|amd64>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "app/resources/builtin_resources.h"
#include "app/resources/win32_resource_ids.h"
#include "app/version.h"
#include "tests/windows/pe_file.h"
#include "tests/windows/version_block.h"

namespace {

using quorvel::pe::Bytes;
using quorvel::pe::PeFile;
using quorvel::pe::Resource;
using quorvel::pe::ResourceKey;
namespace ids = quorvel::win32_resources;

// The integer types under which Windows files its standard resources, at the top level of the
// resource tree.
constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtBitmap = 2;
constexpr std::uint16_t kRtRcData = 10;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kRtVersion = 16;

// Set by main before the tests run; they point to its local variables, which live until the run is
// over.
const PeFile* program = nullptr;
const Bytes* programBytes = nullptr;
bool expect64 = false;

// Widens one char at a time without decoding, so it is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Leaves out the array's terminator: a name read from the file has none, and the two would not
// compare equal with it.
std::u16string IconName() { return std::u16string(std::begin(ids::kIconName), std::end(ids::kIconName) - 1); }

// Equal bytes, or where the first difference is.
testing::AssertionResult SameBytes(std::span<const std::uint8_t> actual, std::span<const std::uint8_t> expected) {
    // The comparison stops at the end of the shorter range, so success needs both ends reached. If
    // 10 bytes match the start of 12, the failure names offset 10.
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (diff.first == actual.end() && diff.second == expected.end()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.size() << " bytes in the .exe, " << expected.size()
                                       << " in the X11 build; first difference at offset "
                                       << (diff.first - actual.begin());
}

// The resource, which must exist and be Italian.
const Resource& Find(std::uint16_t type, const ResourceKey& name) {
    const Resource* r = quorvel::pe::FindResource(*program, type, name);
    // Static, so that the reference returned stays valid. The failure added does not stop the
    // caller, which goes on with empty data.
    static const Resource missing{};
    if (r == nullptr) {
        ADD_FAILURE() << "no resource of type " << type << " with that name";
        return missing;
    }
    EXPECT_EQ(r->language, ids::kLanguage) << "resource of type " << type;
    return *r;
}

// at() throws on short data, which fails the test instead of reading past the end. The top byte is
// made unsigned before its shift because a value such as the 0xFE of 0xFEEF04BD would not fit a
// signed int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

std::uint16_t U16(const Bytes& b, std::size_t at) { return std::uint16_t(b.at(at) | b.at(at + 1) << 8); }

// ---------------------------------------------------------------- the file

TEST(WindowsExe, IsAGuiProgramForTheTargetProcessor) {
    EXPECT_EQ(program->machine, expect64 ? 0x8664 : 0x14C);
    EXPECT_EQ(program->optionalMagic, expect64 ? 0x20B : 0x10B) << "PE32 for 32-bit, PE32+ for 64-bit";
    EXPECT_EQ(program->subsystem, 2) << "the GUI subsystem: no console window";
    EXPECT_TRUE(program->characteristics & 0x0002) << "an executable image";
    EXPECT_FALSE(program->characteristics & 0x2000) << "not a DLL";
    // Checked for 32-bit only: a 64-bit program need not carry this flag.
    if (!expect64) {
        EXPECT_TRUE(program->characteristics & 0x0100) << "a 32-bit machine image";
    }
}

TEST(WindowsExe, ImportsOnlyDllsWindowsShips) {
    // msvcrt.dll is Windows' own C run-time, which MinGW-w64 builds on;
    // libstdc++, libgcc and winpthread are linked in.
    static const std::set<std::string> shipped = {
        "kernel32.dll", "user32.dll",  "gdi32.dll", "winmm.dll",    "shell32.dll", "comctl32.dll",
        "advapi32.dll", "msvcrt.dll",  "ole32.dll", "oleaut32.dll", "shlwapi.dll", "comdlg32.dll",
        "uxtheme.dll",  "version.dll", "imm32.dll", "ntdll.dll",
    };
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(program->imports.empty());
    bool kernel32 = false;
    for (std::string dll : program->imports) {
        // DLL names ignore case and linkers write them either way. The parameter is unsigned char
        // because tolower is undefined for negative values.
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The prefix admits the API sets, names that Windows itself maps to its own DLLs.
        EXPECT_TRUE(shipped.contains(dll) || dll.starts_with("api-ms-win-"))
            << dll << " does not come with Windows";
        kernel32 = kernel32 || dll == "kernel32.dll";
    }
    EXPECT_TRUE(kernel32) << "the import table was not read";
}

// The reader itself: the file cut short in or just after its headers (before
// the sections that hold the imports and resources) is refused with an
// error, so a check can never pass on bytes read from beyond the file.
TEST(WindowsExe, ReaderRefusesTheFileCutShort) {
    // The program must be at least 0x1000 bytes long for the largest cut. With 2 bytes the MZ
    // check passes and the read at 0x3C throws; with 0x40 that read just fits, and the signature
    // beyond it is out of reach.
    for (std::size_t size : {0x0, 0x2, 0x40, 0x100, 0x200, 0x400, 0x1000}) {
        SCOPED_TRACE("first " + std::to_string(size) + " bytes");
        const Bytes cut(programBytes->begin(), programBytes->begin() + std::ptrdiff_t(size));
        EXPECT_THROW(quorvel::pe::ParsePeFile(cut), std::runtime_error);
    }
}

// ---------------------------------------------------------------- resources

class FrameResource : public testing::TestWithParam<int> {};

TEST_P(FrameResource, IsTheX11BuildsFrame) {
    const int id = GetParam();
    const auto expected = quorvel::BuiltinResources().FindBitmap(id);
    ASSERT_TRUE(expected.has_value());
    // The cast selects the integer alternative of ResourceKey, as frames are filed by number and
    // not by string.
    EXPECT_TRUE(SameBytes(Find(kRtBitmap, std::uint16_t(id)).data, *expected));
}

// Each identifier becomes a test of its own, so one wrong frame does not hide the result of the
// others.
INSTANTIATE_TEST_SUITE_P(AllNine, FrameResource, testing::Values(1, 2, 3, 4, 100, 101, 102, 103, 104));

TEST(WindowsExe, MooIsRcDataOneAsInTheX11Build) {
    // "#1" is the Windows notation for integer identifier 1 written as a string.
    const auto expected = quorvel::BuiltinResources().FindRcData("#1");
    ASSERT_TRUE(expected.has_value());
    // Pins the size of the expected data too, so two equally wrong copies cannot agree unnoticed.
    ASSERT_EQ(expected->size(), 21328u);
    EXPECT_TRUE(SameBytes(Find(kRtRcData, std::uint16_t(ids::kMooId)).data, *expected));
}

TEST(WindowsExe, InformationPictureIsTheX11BuildsPicture) {
    EXPECT_TRUE(SameBytes(Find(kRtBitmap, std::uint16_t(ids::kInfoPictureId)).data, quorvel::InfoPictureDib()));
}

TEST(WindowsExe, IconGroupHasTheOneIconOfTheX11Build) {
    const Bytes& group = Find(kRtGroupIcon, IconName()).data;
    // A 6-byte header and one 14-byte entry. Being fatal, this check also keeps the indexing below
    // within the data.
    ASSERT_EQ(group.size(), 6u + 14u) << "a group of one icon";
    EXPECT_EQ(U16(group, 0), 0);
    EXPECT_EQ(U16(group, 2), 1) << "an icon, not a cursor";
    ASSERT_EQ(U16(group, 4), 1);
    EXPECT_EQ(group[6], 48) << "width";
    EXPECT_EQ(group[7], 48) << "height";
    EXPECT_EQ(group[8], 0) << "colour count, 0 for 256";
    EXPECT_EQ(U16(group, 10), 1) << "planes";
    EXPECT_EQ(U16(group, 12), 8) << "bits per pixel";
    // A 40-byte header, 256 colours of 4 bytes (1024), 48 x 48 pixels of one byte (2304) and a
    // mask of 48 rows of 8 bytes (384) make 3752. A mask row needs 6 bytes and is padded to a
    // multiple of four.
    EXPECT_EQ(U32(group, 14), 3752u) << "image bytes";
    // The group holds no pixels: the last field of its entry, at 6 + 12 = 18, is the identifier of
    // the icon resource that does.
    const std::uint16_t iconId = U16(group, 18);
    EXPECT_EQ(iconId, 1);
    EXPECT_TRUE(SameBytes(Find(kRtIcon, iconId).data, quorvel::IconImage()));
}

// What Windows reads of the manifest: Wine stretches nothing and does not
// look at the DPI settings, so they are checked here.
TEST(WindowsExe, ManifestAsksForPerMonitorDpiCommonControls6AndWindows10) {
    constexpr std::uint16_t kRtManifest = 24;
    const Bytes& bytes = Find(kRtManifest, std::uint16_t(ids::kManifestId)).data;
    const std::string manifest(bytes.begin(), bytes.end());
    // A plain text search, not an XML parse: spacing, quotes and the order of attributes must
    // match these strings exactly.
    for (const char* part : {
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
             "PerMonitor</dpiAwareness>",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "publicKeyToken=\"6595b64144ccf1df\"",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
             "<assemblyIdentity type=\"win32\" name=\"Quorvel\" version=\"1.0.0.0\"/>",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    // rfind from position 0 matches at the very start or not at all.
    EXPECT_EQ(manifest.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << "an XML document";
}

TEST(WindowsExe, VersionRecordHasTheFixedPartStringTableAndTranslation) {
    const quorvel::pe::VersionBlock root =
        quorvel::pe::ParseVersionBlock(Find(kRtVersion, std::uint16_t(ids::kVersionId)).data);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");

    const Bytes& fixed = root.value;
    // The signature, the structure's own version and the 11 fields below, four bytes each: 13 x 4
    // = 52.
    ASSERT_EQ(fixed.size(), 52u) << "the fixed part";
    EXPECT_EQ(U32(fixed, 0), 0xFEEF04BDu) << "signature";
    // A version is two 32-bit halves of two numbers each: 0x00010000 holds 1 and 0, and a low half
    // of 0 holds 0 and 0, together 1.0.0.0.
    const std::array<std::pair<const char*, std::uint32_t>, 11> fields = {{
        {"file version, high", 0x00010000},
        {"file version, low", 0},
        {"product version, high", 0x00010000},
        {"product version, low", 0},
        {"flags mask", 0x3F},
        {"flags", 0},
        {"operating system (32-bit Windows)", 4},
        {"file type (application)", 1},
        {"subtype", 0},
        {"date, high", 0},
        {"date, low", 0},
    }};
    // The fields start at offset 8, after the signature and the structure version; the last, at 8
    // + 4 x 10 = 48, ends with the data.
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(U32(fixed, 8 + 4 * i), fields[i].second) << fields[i].first;

    const auto* strings = root.Child(u"StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u) << "one string table";
    const auto& table = strings->children[0];
    EXPECT_EQ(table.key, u"041004E4") << "Italian, code page 1252";
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(table.children.size(), quorvel::kVersionRecord.size());
    for (std::size_t i = 0; i < table.children.size(); ++i) {
        const auto& [key, value] = quorvel::kVersionRecord[i];
        SCOPED_TRACE(std::string(key));
        EXPECT_EQ(table.children[i].key, Wide(std::string(key))) << "keys in the record's order";
        EXPECT_TRUE(table.children[i].isText);
        EXPECT_EQ(table.children[i].Text(), value);
    }

    const auto* vars = root.Child(u"VarFileInfo");
    ASSERT_NE(vars, nullptr);
    const auto* translation = vars->Child(u"Translation");
    ASSERT_NE(translation, nullptr);
    // Two little-endian words: 0x0410 is stored as 10 04, and 1252, which is 0x04E4, as E4 04.
    // They are the same pair that the string table's key spells out.
    EXPECT_EQ(translation->value, (Bytes{0x10, 0x04, 0xE4, 0x04})) << "language 0x0410, code page 1252";
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Only after InitGoogleTest, which removes its own options from argv, do the arguments left
    // have to be exactly two.
    if (argc != 3 || (std::string(argv[2]) != "i386" && std::string(argv[2]) != "amd64")) {
        std::cerr << "usage: test_windows_exe [gtest options] <program.exe> <i386|amd64>\n";
        return 2;
    }
    expect64 = std::string(argv[2]) == "amd64";
    PeFile file;
    Bytes bytes;
    // The file is read and parsed once for all tests; if that fails, none of them runs and the
    // exit code is 1.
    try {
        std::ifstream in(argv[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that did not open leaves the stream failed but not at its end. Without this check
        // it would be reported as an empty file with a parse error.
        if (!in && !in.eof()) throw std::runtime_error("cannot be read");
        file = quorvel::pe::ParsePeFile(bytes);
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    program = &file;
    programBytes = &bytes;
    return RUN_ALL_TESTS();
}
