// The information box's web link as the X11 platform's tests and demo lay
// it out: the program's place, size, font and hint, with a harmless address
// and the click handed to the caller.
#pragma once

#include <functional>
#include <utility>

#include "desktop/dialog.h"

namespace desktop {

inline LabelLayout ExampleLink(std::function<void()> onClick) {
    LabelLayout link;
    link.caption = "example.org";
    link.left = 168;
    link.top = 75;
    link.width = 129;
    link.height = 17;
    link.font.color = clBlue;
    link.font.bold = link.font.underline = true;
    link.handCursor = true;
    link.hint = "Esplora il sito...";
    link.onClick = std::move(onClick);
    return link;
}

}  // namespace desktop
