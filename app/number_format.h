// Numbers as the user reads them: the decimal separator of the user's
// locale, applied only where the program shows a number to the user.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The decimal separator of the user's numeric locale (LC_ALL, LC_NUMERIC or
// LANG, as the C library resolves them); "." when that locale is unknown.
// The process's own numeric locale is left as it was ("C"), so parsing and
// the trace keep their fixed format.
std::string UserDecimalSeparator();

// A float as text in the general format: at most fifteen significant digits,
// no trailing zeros, with the given decimal separator.
std::string FloatToStr(double value, std::string_view decimalSeparator);

}  // namespace quorvel
