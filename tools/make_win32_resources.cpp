// Build-time generator of the Windows program's resource script.
//
//   make_win32_resources <generated folder> <moo.wav> <output .rc> <frame id>...
//
// Takes the pictures make_frames wrote into the generated folder (the same
// bytes the X11 program embeds) and writes, beside the output script, the
// files windres reads: frame_<id>.bmp and info_picture.bmp (the bitmaps with
// a file header in front, which windres takes off again), icon.ico (the icon
// image in an icon file). The script lists them with the moo and the version
// record, all in Italian.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/resources/win32_resource_ids.h"
#include "app/version.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
namespace ids = quorvel::win32_resources;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    if (bytes.size() < at + 4) throw std::runtime_error("bitmap header cut short");
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::uint16_t Get16(const Bytes& bytes, std::size_t at) {
    if (bytes.size() < at + 2) throw std::runtime_error("bitmap header cut short");
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// Palette entries that follow a device-independent bitmap's header.
std::uint32_t PaletteEntries(const Bytes& dib) {
    const std::uint32_t used = Get32(dib, 32);
    const std::uint16_t bits = Get16(dib, 14);
    if (used != 0) return used;
    return bits <= 8 ? 1u << bits : 0;
}

// A bitmap file: the 14-byte file header, then the bitmap as a resource
// stores it.
Bytes BitmapFile(const Bytes& dib) {
    const std::uint32_t pixelsAt = 14 + Get32(dib, 0) + 4 * PaletteEntries(dib);
    Bytes out{'B', 'M'};
    Put32(out, std::uint32_t(14 + dib.size()));
    Put32(out, 0);
    Put32(out, pixelsAt);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// An icon file with one image, an icon image resource as make_frames writes
// it (its header gives the doubled height of colour rows and mask).
Bytes IconFile(const Bytes& image) {
    const std::uint32_t width = Get32(image, 4);
    const std::uint32_t height = Get32(image, 8) / 2;
    const std::uint16_t bits = Get16(image, 14);
    if (width > 256 || height > 256) throw std::runtime_error("icon larger than 256 pixels");
    Bytes out;
    Put16(out, 0);                       // reserved
    Put16(out, 1);                       // an icon
    Put16(out, 1);                       // one image
    out.push_back(std::uint8_t(width));  // 256 is written as 0
    out.push_back(std::uint8_t(height));
    out.push_back(std::uint8_t(bits >= 8 ? 0 : 1u << bits));  // colour count, 0 for 256 or more
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, bits);
    Put32(out, std::uint32_t(image.size()));
    Put32(out, 6 + 16);  // where the image starts
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// A string in the resource script's quotes. Only printable ASCII is taken, so
// the record reads the same whatever code page windres assumes.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c < 0x20 || c > 0x7E)
            throw std::runtime_error("version record text is not plain ASCII: " + std::string(text));
        if (c == '"')
            out += "\"\"";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "\"";
}

std::string Path(const fs::path& path) { return Quoted(path.generic_string()); }

// "1.0.0.0" -> "1,0,0,0"
std::string VersionNumbers(std::string_view version) {
    std::string out;
    int parts = 1;
    for (char c : version) {
        if (c == '.') {
            out += ',';
            ++parts;
        } else if (c >= '0' && c <= '9') {
            out += c;
        } else {
            throw std::runtime_error("version is not four numbers: " + std::string(version));
        }
    }
    if (parts != 4) throw std::runtime_error("version is not four numbers: " + std::string(version));
    return out;
}

std::string IconName() {
    std::string name;
    for (const wchar_t* c = ids::kIconName; *c; ++c) name += char(*c);
    return name;
}

std::string VersionResource() {
    const std::string numbers = VersionNumbers(quorvel::kVersion);
    std::ostringstream rc;
    rc << ids::kVersionId << " VERSIONINFO\n"
       << "FILEVERSION " << numbers << "\n"
       << "PRODUCTVERSION " << numbers << "\n"
       << "FILEFLAGSMASK 0x3F\n"
       << "FILEFLAGS 0\n"
       << "FILEOS 4\n"    // 32-bit Windows
       << "FILETYPE 1\n"  // an application
       << "FILESUBTYPE 0\n"
       << "BEGIN\n"
       << "  BLOCK \"StringFileInfo\"\n"
       << "  BEGIN\n"
       << "    BLOCK \"041004E4\"\n"  // Italian, code page 1252
       << "    BEGIN\n";
    for (const auto& [key, value] : quorvel::kVersionRecord)
        rc << "      VALUE " << Quoted(key) << ", " << Quoted(value) << "\n";
    rc << "    END\n"
       << "  END\n"
       << "  BLOCK \"VarFileInfo\"\n"
       << "  BEGIN\n"
       << "    VALUE \"Translation\", 0x" << std::hex << std::setw(4) << std::setfill('0') << ids::kLanguage
       << ", 0x04E4\n"
       << std::dec << "  END\n"
       << "END\n";
    return rc.str();
}

// The application manifest: DPI awareness per monitor (PerMonitorV2, and
// PerMonitor where Windows 10 is older than 1703), the version 6 common
// controls (the box's button and the tooltip in the system's look), and
// Windows 10 and 11 as supported systems (one identifier for both).
std::string Manifest() {
    std::string version = VersionNumbers(quorvel::kVersion);
    std::replace(version.begin(), version.end(), ',', '.');
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
           "  <assemblyIdentity type=\"win32\" name=\"Quorvel\" version=\"" +
           version +
           "\"/>\n"
           "  <dependency>\n"
           "    <dependentAssembly>\n"
           "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
           "version=\"6.0.0.0\" processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" "
           "language=\"*\"/>\n"
           "    </dependentAssembly>\n"
           "  </dependency>\n"
           "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
           "    <application>\n"
           "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"
           "    </application>\n"
           "  </compatibility>\n"
           "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
           "    <windowsSettings>\n"
           "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>\n"
           "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
           "PerMonitorV2, PerMonitor</dpiAwareness>\n"
           "    </windowsSettings>\n"
           "  </application>\n"
           "</assembly>\n";
}

void Generate(const fs::path& generated, const fs::path& moo, const fs::path& rcPath,
              const std::vector<std::string>& frameIds) {
    const fs::path out = rcPath.parent_path();
    fs::create_directories(out);
    std::ostringstream rc;
    rc << "// Written by make_win32_resources from the generated pictures; do not edit.\n"
       << "LANGUAGE 0x" << std::hex << (ids::kLanguage & 0x3FF) << ", 0x" << (ids::kLanguage >> 10) << std::dec
       << "\n\n";
    for (const std::string& id : frameIds) {
        const fs::path bmp = out / ("frame_" + id + ".bmp");
        WriteFile(bmp, BitmapFile(ReadFile(generated / ("frame_" + id + ".dib"))));
        rc << id << " BITMAP " << Path(bmp) << "\n";
    }
    const fs::path picture = out / "info_picture.bmp";
    WriteFile(picture, BitmapFile(ReadFile(generated / "info_picture.dib")));
    rc << ids::kInfoPictureId << " BITMAP " << Path(picture) << "\n";

    const fs::path icon = out / "icon.ico";
    WriteFile(icon, IconFile(ReadFile(generated / "icon_image.bin")));
    rc << IconName() << " ICON " << Path(icon) << "\n";

    rc << ids::kMooId << " RCDATA " << Path(fs::absolute(moo)) << "\n";

    const fs::path manifest = out / "quorvel.manifest";
    const std::string manifestText = Manifest();
    WriteFile(manifest, Bytes(manifestText.begin(), manifestText.end()));
    rc << ids::kManifestId << " 24 " << Path(manifest) << "\n\n";  // RT_MANIFEST
    rc << VersionResource();

    const std::string text = rc.str();
    WriteFile(rcPath, Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: make_win32_resources <generated folder> <moo.wav> <output .rc> <frame id>...\n";
        return 2;
    }
    try {
        Generate(fs::absolute(argv[1]), argv[2], fs::absolute(argv[3]),
                 std::vector<std::string>(argv + 4, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "make_win32_resources: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
