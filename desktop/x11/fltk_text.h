// Texts handed to FLTK as widget labels.
#pragma once

#include <string>

namespace desktop::x11 {

// FLTK draws "@name" in a label as a symbol; doubling every "@" shows the
// text as it is.
std::string FltkLabelText(const std::string& text);

}  // namespace desktop::x11
