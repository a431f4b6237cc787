// A small built-in pixel font (5 x 7 pixels a glyph) for the titles of the
// demo's windows: capital letters, digits and a few signs.
#pragma once

#include <cstdint>
#include <string_view>

#include "desktop/bitmap.h"

namespace demo {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Draws text with its top-left corner at (left, top), scaled by scale;
// lower-case letters are drawn as capitals, unknown characters as blanks.
// Pixels outside the canvas are left out.
void DrawText(desktop::Bitmap& canvas, std::int32_t left, std::int32_t top, std::string_view text,
              desktop::TColor color, int scale = 1);

// The width of text in pixels at scale 1.
std::int32_t TextWidth(std::string_view text);

}  // namespace demo
