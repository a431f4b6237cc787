// The program's own resources, found by number and by name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace desktop {

class Resources {
public:
    virtual ~Resources() = default;
    // Bitmap resource n: a device-independent bitmap without file header.
    virtual std::optional<std::span<const std::uint8_t>> FindBitmap(std::int32_t id) const = 0;
    // Raw data resource; "#" followed by a decimal number names the resource
    // with that integer identifier.
    virtual std::optional<std::span<const std::uint8_t>> FindRcData(const std::string& name) const = 0;
};

}  // namespace desktop
