/*
 * Locates a shipped data file by resolving the running executable through /proc/self/exe and
 * testing two folders relative to it, the installed layout first; a failed lookup gives an empty
 * string.
 */
#include "desktop/x11/compositor/program_data.h"

#include <filesystem>

namespace desktop::x11 {

std::string ProgramDataFile(const std::string& relative) {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto folder = program.parent_path();
    for (const auto& data : {folder / ".." / "share" / "quorvel", folder / "share" / "quorvel"}) {
        const auto path = (data / relative).lexically_normal();
        if (std::filesystem::is_regular_file(path, error)) return path.string();
    }
    return {};
}

}  // namespace desktop::x11
