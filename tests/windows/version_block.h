// Reads a version resource (RT_VERSION) as the tree of blocks it is: each
// block a key, a value (text or binary) and child blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::pe {

struct VersionBlock {
    std::u16string key;
    bool isText = false;
    std::vector<std::uint8_t> value;  // binary value, or the text's UTF-16LE bytes
    std::vector<VersionBlock> children;

    // A text value as ASCII, without the terminating NULs.
    std::string Text() const;
    // The first child of that key, or null.
    const VersionBlock* Child(const std::u16string& childKey) const;
};

// Throws std::runtime_error when the blocks do not fit each other or the data.
VersionBlock ParseVersionBlock(const std::vector<std::uint8_t>& data);

}  // namespace quorvel::pe
