// The frames, the moo, the icon and the information-box picture that the
// program carries inside itself, found by the same numbers and names as the
// resources of a Windows module.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "desktop/resources.h"

namespace quorvel {

class BuiltinResources : public desktop::Resources {
public:
    // The nine frames: 1 to 4 and 100 to 104.
    std::optional<std::span<const std::uint8_t>> FindBitmap(std::int32_t id) const override;
    // "#1" (leading zeros allowed) is the moo; nothing else exists.
    std::optional<std::span<const std::uint8_t>> FindRcData(const std::string& name) const override;
};

// Integer identifier named by "#" followed by decimal digits, or nullopt.
std::optional<std::int32_t> ResourceNumber(const std::string& name);

std::span<const std::uint8_t> IconImage();       // icon image resource: 48 x 48, 256 colours
std::span<const std::uint8_t> IconPng();         // the same icon as a PNG file
std::span<const unsigned long> IconArgb();       // width, height, then ARGB pixels (_NET_WM_ICON)
std::span<const std::uint8_t> InfoPictureDib();  // 148 x 100, 24 bits, no file header

}  // namespace quorvel
