// Build-time generator of the program's pictures.
//
//   make_frames <palette legend> <image list> <output folder>
//
// Reads the text pixel maps named by the image list (one character per
// palette entry, as the legend says) and writes them in the byte formats the
// program carries:
//   frame   -> frame_<name>.dib     8-bit device-independent bitmap as a bitmap
//                                   resource stores it (no file header)
//   icon    -> <name>_image.bin     icon image resource (8-bit, with AND mask)
//              <name>.png           the same picture as a PNG for installation
//   picture -> <name>_picture.dib   24-bit device-independent bitmap
// Any mistake in the inputs (unknown character, wrong size, a legend colour
// that is not the palette's) stops the build with a message naming the place.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- palette

// A colour cube of 8 reds, 8 greens and 4 blues (entry = r + 8g + 64b), whose
// first ten and last ten entries are replaced by the twenty static colours of
// the Windows system palette. Black is only entry 0, pure green only 250.
std::array<Rgb, 256> BuildPalette() {
    std::array<Rgb, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = Rgb{std::uint8_t((i % 8) * 32), std::uint8_t((i / 8 % 8) * 32), std::uint8_t((i / 64) * 64)};
    const std::array<Rgb, 10> low = {{{0, 0, 0},
                                      {128, 0, 0},
                                      {0, 128, 0},
                                      {128, 128, 0},
                                      {0, 0, 128},
                                      {128, 0, 128},
                                      {0, 128, 128},
                                      {192, 192, 192},
                                      {192, 220, 192},
                                      {166, 202, 240}}};
    const std::array<Rgb, 10> high = {{{255, 251, 240},
                                       {160, 160, 164},
                                       {128, 128, 128},
                                       {255, 0, 0},
                                       {0, 255, 0},
                                       {255, 255, 0},
                                       {0, 0, 255},
                                       {255, 0, 255},
                                       {0, 255, 255},
                                       {255, 255, 255}}};
    for (int i = 0; i < 10; ++i) {
        palette[i] = low[i];
        palette[246 + i] = high[i];
    }
    return palette;
}

// ---------------------------------------------------------------- inputs

std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw InputError(path.string() + ": cannot be read");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsNote(const std::string& line) { return line.empty() || line[0] == ';'; }

// Character -> palette entry. Each line: char entry red green blue [use].
std::map<char, std::uint8_t> ReadLegend(const fs::path& path, const std::array<Rgb, 256>& palette) {
    std::map<char, std::uint8_t> legend;
    const auto lines = ReadLines(path);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (IsNote(line)) continue;
        const std::string where = path.string() + ":" + std::to_string(n + 1) + ": ";
        std::istringstream fields(line.substr(1));
        int entry = -1, r = -1, g = -1, b = -1;
        if (!(fields >> entry >> r >> g >> b) || entry < 0 || entry > 255)
            throw InputError(where + "expected: character, entry 0-255, red, green, blue");
        if (!(palette[entry] == Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}) || r > 255 || g > 255 ||
            b > 255 || r < 0 || g < 0 || b < 0)
            throw InputError(where + "entry " + std::to_string(entry) + " is not the colour " + std::to_string(r) +
                             "," + std::to_string(g) + "," + std::to_string(b) + " in the palette");
        if (!legend.emplace(line[0], std::uint8_t(entry)).second)
            throw InputError(where + "character '" + std::string(1, line[0]) + "' is defined twice");
    }
    return legend;
}

// A picture as palette entries, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> entries;
    std::vector<bool> transparent;  // pixels written with the background character
    std::uint8_t At(int x, int y) const { return entries[std::size_t(y) * width + x]; }
    bool Clear(int x, int y) const { return transparent[std::size_t(y) * width + x]; }
};

constexpr char kBackground = '.';

Picture ReadPixelMap(const fs::path& path, int width, int height, const std::map<char, std::uint8_t>& legend) {
    const auto lines = ReadLines(path);
    if (int(lines.size()) != height)
        throw InputError(path.string() + ": has " + std::to_string(lines.size()) + " rows, expected " +
                         std::to_string(height));
    Picture picture{width, height, {}, {}};
    for (int y = 0; y < height; ++y) {
        const std::string& row = lines[y];
        const std::string where = path.string() + ":" + std::to_string(y + 1) + ": ";
        if (int(row.size()) != width)
            throw InputError(where + "row has " + std::to_string(row.size()) + " pixels, expected " +
                             std::to_string(width));
        for (int x = 0; x < width; ++x) {
            const auto found = legend.find(row[x]);
            if (found == legend.end())
                throw InputError(where + "unknown character '" + std::string(1, row[x]) + "' in column " +
                                 std::to_string(x + 1));
            picture.entries.push_back(found->second);
            picture.transparent.push_back(row[x] == kBackground);
        }
    }
    return picture;
}

// ---------------------------------------------------------------- byte writing

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put32BigEndian(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

int Stride(int width, int bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

// BITMAPINFOHEADER.
void PutInfoHeader(Bytes& out, int width, int height, int bitsPerPixel, std::uint32_t imageSize) {
    constexpr std::uint32_t kPixelsPerMetre = 3780;  // 96 dots per inch
    Put32(out, 40);
    Put32(out, std::uint32_t(width));
    Put32(out, std::uint32_t(height));
    Put16(out, 1);  // planes
    Put16(out, std::uint32_t(bitsPerPixel));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, 0);  // colours used: all
    Put32(out, 0);  // colours important: all
}

void PutPalette(Bytes& out, const std::array<Rgb, 256>& palette) {
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
}

// Rows bottom-up, one byte per pixel, padded with zeros. Transparent pixels
// take `clearEntry` when given (the icon's convention), else their own entry.
void PutPixels8(Bytes& out, const Picture& p, int clearEntry = -1) {
    const int stride = Stride(p.width, 8);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x)
            out.push_back(clearEntry >= 0 && p.Clear(x, y) ? std::uint8_t(clearEntry) : p.At(x, y));
        out.insert(out.end(), std::size_t(stride - p.width), 0);
    }
}

Bytes FrameDib(const Picture& p, const std::array<Rgb, 256>& palette) {
    Bytes out;
    PutInfoHeader(out, p.width, p.height, 8, std::uint32_t(Stride(p.width, 8) * p.height));
    PutPalette(out, palette);
    PutPixels8(out, p);
    return out;
}

Bytes PictureDib24(const Picture& p, const std::array<Rgb, 256>& palette) {
    const int stride = Stride(p.width, 24);
    Bytes out;
    PutInfoHeader(out, p.width, p.height, 24, std::uint32_t(stride * p.height));
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = palette[p.At(x, y)];
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.insert(out.end(), std::size_t(stride - p.width * 3), 0);
    }
    return out;
}

// Icon image: header with doubled height, palette, colour pixels (transparent
// ones black), then the AND mask with a 1 bit for every transparent pixel.
Bytes IconImage(const Picture& p, const std::array<Rgb, 256>& palette) {
    const int colourSize = Stride(p.width, 8) * p.height;
    const int maskStride = Stride(p.width, 1);
    Bytes out;
    PutInfoHeader(out, p.width, p.height * 2, 8, std::uint32_t(colourSize + maskStride * p.height));
    PutPalette(out, palette);
    PutPixels8(out, p, 0);
    for (int y = p.height - 1; y >= 0; --y) {
        Bytes row(std::size_t(maskStride), 0);
        for (int x = 0; x < p.width; ++x)
            if (p.Clear(x, y)) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// ---------------------------------------------------------------- PNG

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void PutChunk(Bytes& out, const char* type, const Bytes& body) {
    Put32BigEndian(out, std::uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32BigEndian(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks: no zlib needed.
Bytes StoredZlib(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    constexpr std::size_t kMaxBlock = 65535;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(kMaxBlock, raw.size() - pos);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        Put16(out, std::uint32_t(n));
        Put16(out, std::uint32_t(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    Put32BigEndian(out, Adler32(raw));
    return out;
}

// RGBA PNG; transparent pixels get alpha 0.
Bytes Png(const Picture& p, const std::array<Rgb, 256>& palette) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32BigEndian(header, std::uint32_t(p.width));
    Put32BigEndian(header, std::uint32_t(p.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(out, "IHDR", header);
    Bytes raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = palette[p.At(x, y)];
            raw.insert(raw.end(), {c.r, c.g, c.b, std::uint8_t(p.Clear(x, y) ? 0 : 255)});
        }
    }
    PutChunk(out, "IDAT", StoredZlib(raw));
    PutChunk(out, "IEND", {});
    return out;
}

// ---------------------------------------------------------------- main

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

struct ImageEntry {
    std::string kind, name, map;
    int width = 0, height = 0;
};

std::vector<ImageEntry> ReadImageList(const fs::path& path) {
    std::vector<ImageEntry> entries;
    const auto lines = ReadLines(path);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (IsNote(lines[n])) continue;
        std::istringstream fields(lines[n]);
        ImageEntry e;
        if (!(fields >> e.kind >> e.name >> e.width >> e.height >> e.map) || e.width <= 0 || e.height <= 0 ||
            (e.kind != "frame" && e.kind != "icon" && e.kind != "picture"))
            throw InputError(path.string() + ":" + std::to_string(n + 1) +
                             ": expected: frame|icon|picture, name, width, height, pixel map");
        entries.push_back(e);
    }
    return entries;
}

void Generate(const fs::path& legendPath, const fs::path& listPath, const fs::path& outDir) {
    const auto palette = BuildPalette();
    const auto legend = ReadLegend(legendPath, palette);
    fs::create_directories(outDir);
    for (const ImageEntry& e : ReadImageList(listPath)) {
        const Picture p = ReadPixelMap(listPath.parent_path() / e.map, e.width, e.height, legend);
        if (e.kind == "frame") {
            WriteFile(outDir / ("frame_" + e.name + ".dib"), FrameDib(p, palette));
        } else if (e.kind == "icon") {
            WriteFile(outDir / (e.name + "_image.bin"), IconImage(p, palette));
            WriteFile(outDir / (e.name + ".png"), Png(p, palette));
        } else {
            WriteFile(outDir / (e.name + "_picture.dib"), PictureDib24(p, palette));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_frames <palette legend> <image list> <output folder>\n";
        return 2;
    }
    try {
        Generate(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "make_frames: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
