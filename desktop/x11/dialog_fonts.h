// The faces of the dialog's texts. A font is asked of fontconfig by its
// family name; where neither that family nor one with its metrics is
// installed, FLTK's own face of the same kind (sans, serif, fixed) is used.
#pragma once

#include <string>

#include "desktop/dialog.h"

namespace desktop::x11 {

// Whether fontconfig's best match for the family is the family itself or
// one made to its metrics (Liberation Sans or Arimo for Arial, and so on).
bool FamilyInstalled(const std::string& family);

// FLTK's font number for the font's family and weight (an Fl_Font).
int DialogFace(const FontLayout& font);

}  // namespace desktop::x11
