/*
 * Turns the bytes of a PE file into a PeFile, or throws std::runtime_error at the first thing it
 * cannot follow. Parser reads front to back: the headers, then the section table, then the import,
 * delay-import and resource directories. The section table has to come before the directories,
 * because these hold memory addresses that Offset turns into file positions by looking through the
 * sections. Parser takes its numbers, strings and slices through Reader, which checks each range
 * against the file's length.
 */
#include "tests/windows/pe_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvel::pe {

namespace {

// Positions in the optional header's table of data directories, where an entry is eight bytes: an
// address and a size. Only the address is used here.
constexpr int kImportDirectory = 1;
constexpr int kResourceDirectory = 2;
constexpr int kDelayImportDirectory = 13;
// A resource tree is three levels deep (type, name, language); a deeper or
// looping one is a broken file.
constexpr int kResourceLevels = 3;

// Parse fills this by position, so the order of the fields must match the order of the values
// there.
struct Section {
    std::uint32_t virtualAddress = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
};

// Every read is bounds-checked: a broken file gives an error, never a crash.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    // Little-endian: the file's first two bytes, 4D 5A, come out as 0x5A4D.
    std::uint16_t U16(std::size_t at) const {
        Need(at, 2);
        return std::uint16_t(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const { return U16(at) | std::uint32_t(U16(at + 2)) << 16; }
    Bytes Slice(std::size_t at, std::size_t size) const {
        Need(at, size);
        return Bytes(bytes_.begin() + std::ptrdiff_t(at), bytes_.begin() + std::ptrdiff_t(at + size));
    }
    // Text that runs to the end of the file without a zero byte ends in Need's error.
    std::string CString(std::size_t at) const {
        std::string text;
        for (;; ++at) {
            Need(at, 1);
            if (bytes_[at] == 0) return text;
            text += char(bytes_[at]);
        }
    }

private:
    // Written as a subtraction so that a huge size cannot wrap around. In a file of 10 bytes, 2
    // bytes at offset 8 pass; 3 bytes do not, as only 10 - 8 = 2 are left.
    void Need(std::size_t at, std::size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at)
            throw std::runtime_error("read past the end of the file at offset " + std::to_string(at));
    }
    // A reference, not a copy: the bytes must outlive the Reader and the Parser that holds it.
    const Bytes& bytes_;
};

class Parser {
public:
    explicit Parser(const Bytes& file) : in_(file) {}

    PeFile Parse() {
        if (in_.U16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
        // The DOS header keeps the offset of the PE signature at 0x3C; the 20-byte file header
        // follows the four bytes of the signature.
        const std::size_t pe = in_.U32(0x3C);
        if (in_.U32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
        const std::size_t header = pe + 4;
        PeFile out;
        out.machine = in_.U16(header);
        const std::uint16_t sections = in_.U16(header + 2);
        const std::uint16_t optionalSize = in_.U16(header + 16);
        out.characteristics = in_.U16(header + 18);

        const std::size_t optional = header + 20;
        out.optionalMagic = in_.U16(optional);
        if (out.optionalMagic != 0x10B && out.optionalMagic != 0x20B)
            throw std::runtime_error("unknown optional header magic");
        out.subsystem = in_.U16(optional + 68);
        // The fixed part of the optional header is 96 bytes in PE32 and 112 in PE32+, whose
        // addresses are wider. Its last four bytes are the number of directories.
        const std::size_t directories = optional + (out.optionalMagic == 0x10B ? 96 : 112);
        const std::uint32_t directoryCount = in_.U32(directories - 4);

        // Found by the size the file header states, since the number of directories can vary.
        const std::size_t sectionTable = optional + optionalSize;
        for (std::uint16_t i = 0; i < sections; ++i) {
            const std::size_t s = sectionTable + 40u * i;
            sections_.push_back({in_.U32(s + 12), in_.U32(s + 8), in_.U32(s + 20), in_.U32(s + 16)});
        }

        // An index past the stated count gives 0, which the callers below take as "no such
        // directory".
        auto directory = [&](int index) -> std::uint32_t {
            return std::uint32_t(index) < directoryCount ? in_.U32(directories + 8u * std::size_t(index)) : 0;
        };
        ReadImports(directory(kImportDirectory), out.imports);
        ReadDelayImports(directory(kDelayImportDirectory), out.imports);
        if (const std::uint32_t resources = directory(kResourceDirectory))
            ReadResourceDirectory(Offset(resources), Offset(resources), 0, {}, out.resources);
        return out;
    }

private:
    // File offset of a relative virtual address.
    std::size_t Offset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            // Either size can be the larger: the file pads a section, and memory can extend it
            // with zeros the file does not hold. With address 0x1000, virtual size 0x300, raw size
            // 0x200 and raw offset 0x400, address 0x1010 gives offset 0x410, while 0x1250 has no
            // bytes in the file and throws.
            const std::uint32_t size = std::max(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
                if (rva - s.virtualAddress >= s.rawSize)
                    throw std::runtime_error("address in a section's uninitialised part");
                return std::size_t(s.rawOffset) + (rva - s.virtualAddress);
            }
        }
        throw std::runtime_error("address in no section: " + std::to_string(rva));
    }

    void ReadImports(std::uint32_t rva, std::vector<std::string>& imports) const {
        if (rva == 0) return;
        for (std::size_t d = Offset(rva);; d += 20) {
            const std::uint32_t name = in_.U32(d + 12);
            // The table has no count; a descriptor with these three fields zero ends it.
            if (name == 0 && in_.U32(d) == 0 && in_.U32(d + 16) == 0) return;
            imports.push_back(in_.CString(Offset(name)));
        }
    }

    void ReadDelayImports(std::uint32_t rva, std::vector<std::string>& imports) const {
        if (rva == 0) return;
        for (std::size_t d = Offset(rva);; d += 32) {
            const std::uint32_t name = in_.U32(d + 4);
            // Delay-load descriptors are 32 bytes long, and here a zero name alone ends the table.
            if (name == 0) return;
            imports.push_back(in_.CString(Offset(name)));
        }
    }

    ResourceKey Key(std::size_t root, std::uint32_t field) const {
        // A clear top bit means an integer identifier. Otherwise the rest is an offset from the
        // root of the tree to a UTF-16 string that starts with its length and has no terminator.
        if ((field & 0x80000000u) == 0) return std::uint16_t(field);
        const std::size_t at = root + (field & 0x7FFFFFFFu);
        std::u16string name;
        const std::uint16_t length = in_.U16(at);
        for (std::uint16_t i = 0; i < length; ++i) name += char16_t(in_.U16(at + 2 + 2u * i));
        return name;
    }

    void ReadResourceDirectory(std::size_t root, std::size_t at, int level, std::vector<ResourceKey> path,
                               std::vector<Resource>& out) const {
        if (level >= kResourceLevels) throw std::runtime_error("resource tree deeper than type, name, language");
        // String names and integer identifiers are counted separately but stand in one run of
        // eight-byte entries.
        const std::size_t entries = std::size_t(in_.U16(at + 12)) + in_.U16(at + 14);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t entry = at + 16 + 8 * i;
            auto keys = path;
            keys.push_back(Key(root, in_.U32(entry)));
            const std::uint32_t target = in_.U32(entry + 4);
            if (target & 0x80000000u) {
                ReadResourceDirectory(root, root + (target & 0x7FFFFFFFu), level + 1, keys, out);
            } else {
                // Data is accepted at level 2 only, so keys holds exactly type, name and language
                // below.
                if (level != kResourceLevels - 1)
                    throw std::runtime_error("resource data above the language level");
                const std::size_t data = root + target;
                Resource r{keys[0], keys[1], std::get<std::uint16_t>(keys[2]), {}};
                // The data entry itself lies relative to the root, but the address in it is a
                // memory address and needs Offset.
                r.data = in_.Slice(Offset(in_.U32(data)), in_.U32(data + 4));
                out.push_back(std::move(r));
            }
        }
    }

    Reader in_;
    std::vector<Section> sections_;
};

}  // namespace

PeFile ParsePeFile(const Bytes& file) { return Parser(file).Parse(); }

PeFile ReadPeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be read");
    return ParsePeFile(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// The result points into pe.resources, so it lasts only as long as that vector is unchanged. With
// several languages the first in file order wins.
const Resource* FindResource(const PeFile& pe, const ResourceKey& type, const ResourceKey& name) {
    for (const Resource& r : pe.resources)
        if (r.type == type && r.name == name) return &r;
    return nullptr;
}

}  // namespace quorvel::pe
