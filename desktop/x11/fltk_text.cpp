/*
 * Copies the text byte by byte, adding a second "@" after each: "a@b" becomes "a@@b".
 */
#include "desktop/x11/fltk_text.h"

namespace desktop::x11 {

std::string FltkLabelText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        result += c;
        if (c == '@') result += '@';
    }
    return result;
}

}  // namespace desktop::x11
