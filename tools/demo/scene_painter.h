// Paints the demo's desktop: the background, the open windows (frame, title
// bar with its title, body) and the cows over them.
#pragma once

#include <vector>

#include "desktop/bitmap.h"
#include "tools/demo/demo_story.h"

namespace demo {

// Height of a window's title bar; the cows walk on its top edge.
constexpr std::int32_t kTitleBarHeight = 16;

desktop::Bitmap PaintScene(std::int32_t width, std::int32_t height, const std::vector<const SceneWindow*>& windows,
                           const std::vector<CowPicture>& cows);

}  // namespace demo
