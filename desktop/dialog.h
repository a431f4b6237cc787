// A small fixed-size dialog box built from labels, an image and buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/bitmap.h"
#include "desktop/types.h"

namespace desktop {

struct FontSpec {
    std::string name = "Arial";
    std::int32_t height = -11;  // negative: character height in pixels
    TColor color = clWindowText;
    bool bold = false;
    bool underline = false;
};

struct LabelSpec {
    std::string caption;  // UTF-8
    std::int32_t left = 0, top = 0, width = 0, height = 0;  // width or height 0: sized to the text
    FontSpec font;
    bool centred = false;
    bool wordWrap = false;
    bool handCursor = false;
    std::string hint;               // tooltip; empty: none
    std::function<void()> onClick;  // unset: not clickable
};

struct ImageSpec {
    std::int32_t left = 0, top = 0;
    Bitmap picture;
    bool transparent = false;  // the colour of the bottom-left pixel is not drawn
};

struct ButtonSpec {
    std::string caption;
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    std::function<void()> onClick;
};

struct DialogSpec {
    std::string caption;  // UTF-8
    std::int32_t clientWidth = 0, clientHeight = 0;
    TColor color = clWhite;
    FontSpec font;
};

class Dialog {
public:
    virtual ~Dialog() = default;
    virtual void AddLabel(const LabelSpec& label) = 0;
    virtual void AddImage(const ImageSpec& image) = 0;
    virtual void AddButton(const ButtonSpec& button) = 0;  // the first takes the focus
    // Shows the box centred on the screen and returns when it is closed (by
    // Close, or by the close box of its caption bar).
    virtual void ShowModal() = 0;
    virtual void Close() = 0;
};

}  // namespace desktop
