// The list of action script lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/errors.h"

namespace zscreenmate {

class TStringList {
public:
    void Add(const std::string& line) { lines_.push_back(line); }
    void Clear() { lines_.clear(); }
    void Assign(const TStringList& other) { lines_ = other.lines_; }
    std::int32_t Count() const { return std::int32_t(lines_.size()); }

    // Throws EListError "List index out of bounds (%d)" outside 0 to Count-1.
    const std::string& Strings(std::int32_t index) const {
        if (index < 0 || index >= Count())
            throw desktop::EListError("List index out of bounds (" + std::to_string(index) + ")");
        return lines_[std::size_t(index)];
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace zscreenmate
