// The files the program ships beside itself: under ../share/quorvel from
// the folder of its executable once installed (/usr/bin -> /usr/share), or
// under share/quorvel in the build folder.
#pragma once

#include <string>

namespace desktop::x11 {

// The path of `relative` (e.g. "kwin/quorvel-windows.js") in the program's
// data, or "" when it is in neither place.
std::string ProgramDataFile(const std::string& relative);

}  // namespace desktop::x11
