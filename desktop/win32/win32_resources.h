// The program's own resources, compiled into the .exe: frames are RT_BITMAP
// resources by number, the moo an RT_RCDATA resource.
#pragma once

#include "desktop/resources.h"

namespace desktop::win32 {

class Win32Resources : public Resources {
public:
    // The bitmap resource's bytes: the info header, colours and pixels,
    // without a file header, as the reader takes them.
    std::optional<std::span<const std::uint8_t>> FindBitmap(std::int32_t id) const override;
    // The name as FindResourceW takes it: "#" and a decimal number names the
    // resource with that integer identifier.
    std::optional<std::span<const std::uint8_t>> FindRcData(const std::string& name) const override;
};

}  // namespace desktop::win32
