#include "app/number_format.h"

#include <clocale>
#include <cstdio>

namespace quorvel {

std::string UserDecimalSeparator() {
    // setlocale is the C library's only way to resolve the user's settings;
    // the numeric locale goes back to what it was at once, because printf and
    // strtod follow it everywhere else in the program.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::string separator = ".";
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        if (point != nullptr && *point != '\0') separator = point;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    return separator;
}

std::string FloatToStr(double value, std::string_view decimalSeparator) {
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", value);
    // The process runs with the "C" numeric locale: the point is always ".".
    std::string text = number;
    if (const auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimalSeparator);
    return text;
}

}  // namespace quorvel
