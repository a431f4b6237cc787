// Writing a file that another program runs or loads (the KWin script's copy,
// the GNOME Shell extension) so that nobody else can have a say in it: only
// into a real folder of the user's own that others cannot write to, and
// never through a symbolic link planted there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace desktop::x11 {

// Writes `content` as `folder`/`name`. The folder itself must be no link,
// the user's, and closed to others' writes (its parents are the user's
// choice). The file is written new, beside the name (created exclusively,
// never following a link), then renamed over the name: a link planted at
// the name is replaced, not followed. Returns what went wrong, empty when
// it was written.
std::string WriteOwnFile(const std::filesystem::path& folder, const std::string& name, const std::string& content,
                         mode_t mode = 0644);

}  // namespace desktop::x11
