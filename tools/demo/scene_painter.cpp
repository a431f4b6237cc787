/*
 * Paints one picture of the scene from back to front: background, windows, speech bubbles, cows.
 * Rectangles are half-open, and everything is clipped to the canvas, so windows, bubbles and cows
 * may lie partly or wholly outside it. The functions keep no state between calls, so a picture
 * depends only on the arguments.
 */
#include "tools/demo/scene_painter.h"

#include <algorithm>

#include "tools/demo/pixel_font.h"

namespace demo {

namespace {

using desktop::RGB;
using desktop::TColor;
using desktop::TRect;

constexpr TColor kBackground = RGB(64, 120, 152);
constexpr TColor kFrame = RGB(36, 40, 48);
constexpr TColor kTitleBar = RGB(46, 84, 160);
constexpr TColor kTitleText = RGB(255, 255, 255);
constexpr TColor kButton = RGB(200, 210, 230);
constexpr TColor kBody = RGB(246, 246, 240);
constexpr TColor kBodyLine = RGB(196, 198, 204);
constexpr TColor kBubble = RGB(255, 255, 255);
constexpr TColor kBubbleText = RGB(36, 40, 48);

// The open-mouth frame: the cow moos while it is shown.
constexpr std::int32_t kMooFrame = 104;

// Takes the rectangle by value to clip it; one that is empty or inside out after that paints
// nothing.
void Fill(desktop::Bitmap& canvas, TRect r, TColor c) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, canvas.Width());
    r.Bottom = std::min(r.Bottom, canvas.Height());
    for (std::int32_t y = r.Top; y < r.Bottom; ++y)
        for (std::int32_t x = r.Left; x < r.Right; ++x) canvas.SetPixel(x, y, c);
}

void PaintWindow(desktop::Bitmap& canvas, const SceneWindow& w) {
    const TRect& r = w.rect;
    // Fills the whole window first; the later fills stay one pixel inside, which leaves the
    // border.
    Fill(canvas, r, kFrame);
    Fill(canvas, {r.Left + 1, r.Top + 1, r.Right - 1, r.Top + kTitleBarHeight}, kTitleBar);
    DrawText(canvas, r.Left + 6, r.Top + 5, w.title, kTitleText);
    for (int i = 0; i < 3; ++i) {
        // Counts from the right edge, 8 pixels wide and 12 apart: with r.Right = 540 the buttons
        // span 527-535, 515-523 and 503-511.
        const std::int32_t right = r.Right - 5 - i * 12;
        Fill(canvas, {right - 8, r.Top + 4, right, r.Top + 12}, kButton);
    }
    const TRect body{r.Left + 1, r.Top + kTitleBarHeight, r.Right - 1, r.Bottom - 1};
    Fill(canvas, body, kBody);
    // A few lines of "text", of lengths that vary with the line.
    for (std::int32_t y = body.Top + 10, line = 0; y + 3 < body.Bottom - 6; y += 12, ++line) {
        const std::int32_t length = (body.Right - body.Left - 24) * (5 + (line * 7 + w.rect.Left) % 5) / 10;
        Fill(canvas, {body.Left + 12, y, body.Left + 12 + length, y + 3}, kBodyLine);
    }
}

void PaintCow(desktop::Bitmap& canvas, const CowPicture& cow) {
    for (std::int32_t y = 0; y < cow.drawn.Height(); ++y)
        for (std::int32_t x = 0; x < cow.drawn.Width(); ++x) {
            // The shape is in the bitmap's own coordinates, so it is tested before the offset is
            // added.
            if (cow.shape && !cow.shape->Contains(x, y)) continue;
            const std::int32_t cx = cow.rect.Left + x, cy = cow.rect.Top + y;
            if (cx >= 0 && cy >= 0 && cx < canvas.Width() && cy < canvas.Height() && cx < cow.rect.Right &&
                cy < cow.rect.Bottom)
                canvas.SetPixel(cx, cy, cow.drawn.Pixel(x, y));
        }
}

// A speech bubble with the moo over the cow's head.
void PaintMoo(desktop::Bitmap& canvas, const CowPicture& cow) {
    const std::string_view text = "MUU!";
    // The height is the 7 pixels of a glyph plus 3 above and 3 below.
    const std::int32_t width = TextWidth(text) + 8, height = 13;
    const std::int32_t left = (cow.rect.Left + cow.rect.Right - width) / 2;
    const std::int32_t top = cow.rect.Top - height - 4;
    Fill(canvas, {left, top, left + width, top + height}, kBubbleText);
    Fill(canvas, {left + 1, top + 1, left + width - 1, top + height - 1}, kBubble);
    // The tail fills 3 of the 4 rows between bubble and cow.
    Fill(canvas, {left + width / 2 - 1, top + height, left + width / 2 + 2, top + height + 3}, kBubbleText);
    DrawText(canvas, left + 4, top + 3, text, kBubbleText);
}

}  // namespace

desktop::Bitmap PaintScene(std::int32_t width, std::int32_t height, const std::vector<const SceneWindow*>& windows,
                           const std::vector<CowPicture>& cows) {
    desktop::Bitmap canvas(width, height, kBackground);
    for (const SceneWindow* w : windows) PaintWindow(canvas, *w);
    // Bubbles first: no bubble hides a cow.
    for (const CowPicture& cow : cows)
        if (cow.frame == kMooFrame) PaintMoo(canvas, cow);
    // Later cows cover earlier ones where they overlap.
    for (const CowPicture& cow : cows) PaintCow(canvas, cow);
    return canvas;
}

}  // namespace demo
