// Frames prepared for display: the frame cleaned of its markers, its anchor
// offsets and its shape. Built-in frames never change, so each is
// prepared once per orientation and colour range.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "desktop/bitmap.h"
#include "desktop/region.h"
#include "desktop/types.h"

namespace zscreenmate {

struct FramePicture {
    desktop::Bitmap frame;  // mirrored when asked, markers painted over
    desktop::Bitmap mask;   // the frame's two-colour mask
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;
    desktop::Region shape;
};

class FrameCache {
public:
    struct Key {
        std::int32_t frame;
        bool mirrored;
        desktop::TColor keyColor;   // resolved to RGB
        desktop::TColor tolerance;  // resolved to RGB
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    const FramePicture* Find(const Key& key) const {
        auto it = pictures_.find(key);
        return it == pictures_.end() ? nullptr : &it->second;
    }
    const FramePicture& Store(const Key& key, FramePicture picture) {
        return pictures_.insert_or_assign(key, std::move(picture)).first->second;
    }

private:
    std::map<Key, FramePicture> pictures_;
};

}  // namespace zscreenmate
