// Reads what the static checks of the Windows program look at from a PE
// (.exe) file: its header fields, the DLLs it imports and its resources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::pe {

using Bytes = std::vector<std::uint8_t>;

// A resource type or name: an integer identifier or a string.
using ResourceKey = std::variant<std::uint16_t, std::u16string>;

struct Resource {
    ResourceKey type;
    ResourceKey name;
    std::uint16_t language = 0;
    Bytes data;
};

struct PeFile {
    std::uint16_t machine = 0;          // 0x14C i386, 0x8664 x86-64
    std::uint16_t characteristics = 0;  // of the file header
    std::uint16_t optionalMagic = 0;    // 0x10B PE32, 0x20B PE32+
    std::uint16_t subsystem = 0;        // 2 GUI, 3 console
    std::vector<std::string> imports;   // DLL names as written, ordinary and delay-loaded
    std::vector<Resource> resources;
};

// Throws std::runtime_error naming what is wrong when the file is not a PE
// file the reader understands.
PeFile ReadPeFile(const std::filesystem::path& path);
PeFile ParsePeFile(const Bytes& file);

// The resource of that type and name (any language), or none.
const Resource* FindResource(const PeFile& pe, const ResourceKey& type, const ResourceKey& name);

}  // namespace quorvel::pe
