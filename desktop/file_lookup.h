// Finding a file by a name whose letters may differ in case from the file's
// own, as Windows finds it: frames and sounds made on either system are
// found on both.
#pragma once

#include <string>

namespace desktop {

struct FoundFile {
    enum class Kind { kNone, kFile, kFolder };
    Kind kind = Kind::kNone;
    std::string path;  // what to open: `name` with the file's own spelling
};

// Looks `name` up in its folder (the current one for a bare name). The entry
// of exactly that name comes first; otherwise the first entry, in name
// order, whose name equals it but for the case of ASCII letters. A file is
// preferred to a folder of the same name: kFolder only when no file of the
// name is there.
FoundFile FindIgnoringCase(const std::string& name);

}  // namespace desktop
