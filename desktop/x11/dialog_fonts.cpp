#include "desktop/x11/dialog_fonts.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <utility>

namespace desktop::x11 {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Families and the free families drawn to the same metrics, which a layout
// measured in the first fits in the others too.
struct MetricTwins {
    const char* family;
    std::array<const char*, 2> twins;
};
constexpr MetricTwins kMetricTwins[] = {
    {"arial", {"liberation sans", "arimo"}},
    {"times new roman", {"liberation serif", "tinos"}},
    {"courier new", {"liberation mono", "cousine"}},
};

bool SameMetrics(const std::string& wanted, const std::string& found) {
    if (wanted == found) return true;
    for (const MetricTwins& entry : kMetricTwins)
        if (wanted == entry.family)
            return std::find(entry.twins.begin(), entry.twins.end(), found) != entry.twins.end();
    return false;
}

// FLTK's own face of the font's kind, from its family name.
Fl_Font ToolkitFace(const std::string& family) {
    if (family.find("courier") != std::string::npos || family.find("mono") != std::string::npos) return FL_COURIER;
    if (family.find("times") != std::string::npos || family.find("serif") != std::string::npos) return FL_TIMES;
    return FL_HELVETICA;
}

// Slots for the families asked for, after FLTK's sixteen built-in faces.
Fl_Font NamedFace(const std::string& family, bool bold) {
    static std::map<std::pair<std::string, bool>, Fl_Font> faces;
    static std::map<std::pair<std::string, bool>, std::unique_ptr<std::string>> names;  // FLTK keeps the pointer
    const auto key = std::make_pair(family, bold);
    if (auto found = faces.find(key); found != faces.end()) return found->second;
    const Fl_Font face = Fl_Font(FL_FREE_FONT + int(faces.size()));
    // FLTK's Xft names start with the style: ' ' regular, 'B' bold.
    auto& name = names[key] = std::make_unique<std::string>((bold ? "B" : " ") + family);
    Fl::set_font(face, name->c_str());
    faces[key] = face;
    return face;
}

}  // namespace

bool FamilyInstalled(const std::string& family) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool installed = false;
    FcChar8* found = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found)
        installed = SameMetrics(Lower(family), Lower(reinterpret_cast<const char*>(found)));
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return installed;
}

int DialogFace(const FontLayout& font) {
    static std::map<std::string, bool> installed;  // fontconfig is asked once per family
    auto known = installed.find(font.name);
    if (known == installed.end()) known = installed.emplace(font.name, FamilyInstalled(font.name)).first;
    if (known->second) return NamedFace(font.name, font.bold);
    const Fl_Font face = ToolkitFace(Lower(font.name));
    return font.bold ? face | FL_BOLD : face;
}

}  // namespace desktop::x11
