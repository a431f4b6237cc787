/*
 * Resolves a name to a file or folder, preferring a file under the exact name, then a file whose
 * last component differs only in case, then a folder. Parent folders must match as written, and a
 * path whose status cannot be read counts as absent.
 */
#include "desktop/file_lookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace desktop {

namespace {

namespace fs = std::filesystem;

bool SameButCase(const std::string& a, const std::string& b) {
    // The size check keeps std::equal inside b; unsigned char matters because tolower is undefined
    // for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

FoundFile::Kind KindOf(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return FoundFile::Kind::kNone;
    return fs::is_directory(status) ? FoundFile::Kind::kFolder : FoundFile::Kind::kFile;
}

// The entries of `folder` named like `leaf` but for case, in name order.
std::vector<fs::path> CaseVariants(const fs::path& folder, const std::string& leaf) {
    std::vector<fs::path> variants;
    std::error_code error;
    // A bare name has an empty parent, so "." is listed, yet results carry no "./" prefix.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (entry != leaf && SameButCase(entry, leaf)) variants.push_back(folder / entry);
    }
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(variants.begin(), variants.end());
    return variants;
}

}  // namespace

FoundFile FindIgnoringCase(const std::string& name) {
    const fs::path path(name);
    FoundFile found{KindOf(path), name};
    if (found.kind == FoundFile::Kind::kFile) return found;
    for (const fs::path& variant : CaseVariants(path.parent_path(), path.filename().string())) {
        const FoundFile::Kind kind = KindOf(variant);
        if (kind == FoundFile::Kind::kFile) return {kind, variant.string()};
        // The search goes on after a folder: for "COW", folder "Cow" yields to file "cow".
        if (kind == FoundFile::Kind::kFolder && found.kind == FoundFile::Kind::kNone) found = {kind, variant.string()};
    }
    return found;
}

}  // namespace desktop
