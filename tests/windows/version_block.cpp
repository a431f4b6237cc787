/*
 * Decodes nested, length-prefixed blocks from a byte buffer by recursion. The entry point wraps
 * the bytes in a reader and reads the root at offset 0. Each read takes its header, key and value,
 * then calls itself for the children until its own end is reached. The results are copies, so the
 * tree does not depend on the buffer afterwards.
 */
#include "tests/windows/version_block.h"

#include <stdexcept>

namespace quorvel::pe {

namespace {

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
constexpr std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t(3); }

class BlockReader {
public:
    explicit BlockReader(const std::vector<std::uint8_t>& data) : data_(data) {}

    // The block at `at`, which must end by `end`.
    VersionBlock Read(std::size_t at, std::size_t end) const {
        const std::size_t length = U16(at);
        const std::size_t valueLength = U16(at + 2);
        const std::uint16_t type = U16(at + 4);
        // The length counts from the block's start, so it includes the 6 header bytes.
        if (length < 6 || at + length > end) throw std::runtime_error("version block overruns its parent");
        const std::size_t blockEnd = at + length;
        VersionBlock block;
        block.isText = type == 1;
        std::size_t p = at + 6;
        // Only U16 bounds this loop, at the end of the data; a key running past blockEnd fails the
        // value check below.
        for (char16_t c; (c = char16_t(U16(p))) != 0; p += 2) block.key += c;
        p = Align4(p + 2);
        // A text value's length counts UTF-16 units, a binary one's bytes.
        const std::size_t valueBytes = block.isText ? 2 * valueLength : valueLength;
        if (p + valueBytes > blockEnd) throw std::runtime_error("version value overruns its block");
        block.value.assign(data_.begin() + std::ptrdiff_t(p), data_.begin() + std::ptrdiff_t(p + valueBytes));
        for (p = Align4(p + valueBytes); p < blockEnd;) {
            const std::size_t childLength = U16(p);
            if (childLength == 0) throw std::runtime_error("empty version block");
            block.children.push_back(Read(p, blockEnd));
            p = Align4(p + childLength);
        }
        return block;
    }

private:
    std::uint16_t U16(std::size_t at) const {
        if (at + 2 > data_.size()) throw std::runtime_error("version data cut short");
        // Low byte first: 0x34, 0x12 gives 0x1234.
        return std::uint16_t(data_[at] | data_[at + 1] << 8);
    }
    const std::vector<std::uint8_t>& data_;
};

}  // namespace

std::string VersionBlock::Text() const {
    std::string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const unsigned c = value[i] | value[i + 1] << 8;
        if (c == 0) break;
        text += c < 0x80 ? char(c) : '?';
    }
    return text;
}

// Searches direct children only; the pointer refers into children and is invalid once that vector
// changes.
const VersionBlock* VersionBlock::Child(const std::u16string& childKey) const {
    for (const VersionBlock& child : children)
        if (child.key == childKey) return &child;
    return nullptr;
}

VersionBlock ParseVersionBlock(const std::vector<std::uint8_t>& data) {
    return BlockReader(data).Read(0, data.size());
}

}  // namespace quorvel::pe
