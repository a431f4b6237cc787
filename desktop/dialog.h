// A small fixed-size dialog box built from labels, an image and buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/bitmap.h"
#include "desktop/types.h"

namespace desktop {

// How a text is drawn.
struct FontLayout {
    std::string name = "Arial";
    std::int32_t height = -11;  // negative: character height in pixels
    TColor color = clWindowText;
    bool bold = false;
    bool underline = false;
};

// A text at a place in the box, optionally clickable.
struct LabelLayout {
    std::string caption;                                    // UTF-8
    std::int32_t left = 0, top = 0, width = 0, height = 0;  // width or height 0: sized to the text
    FontLayout font;
    bool centred = false;
    bool wordWrap = false;
    bool handCursor = false;
    std::string hint;               // tooltip; empty: none
    std::function<void()> onClick;  // unset: not clickable
};

// A picture at a place in the box.
struct ImageLayout {
    std::int32_t left = 0, top = 0;
    Bitmap picture;
    bool transparent = false;  // the colour of the bottom-left pixel is not drawn
};

// A push button at a place in the box.
struct ButtonLayout {
    std::string caption;
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::function<void()> onClick;
};

// The box itself: its caption, client size, background and default font.
struct DialogLayout {
    std::string caption;  // UTF-8
    std::int32_t clientWidth = 0, clientHeight = 0;
    TColor color = clWhite;
    FontLayout font;
};

class Dialog {
public:
    virtual ~Dialog() = default;
    virtual void AddLabel(const LabelLayout& label) = 0;
    virtual void AddImage(const ImageLayout& image) = 0;
    virtual void AddButton(const ButtonLayout& button) = 0;  // the first takes the focus
    // Shows the box centred on the screen and returns when it is closed (by
    // Close, or by the close box of its caption bar).
    virtual void ShowModal() = 0;
    virtual void Close() = 0;
};

}  // namespace desktop
