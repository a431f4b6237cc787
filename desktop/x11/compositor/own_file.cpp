#include "desktop/x11/compositor/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace desktop::x11 {

namespace {

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += std::size_t(n);
    }
    return true;
}

// A name for the new file that no earlier call of this process used.
std::string PartialName(const std::string& name) {
    static std::atomic<unsigned> count{0};
    return "." + name + "." + std::to_string(getpid()) + "." + std::to_string(count++) + ".new";
}

}  // namespace

std::string WriteOwnFile(const std::filesystem::path& folder, const std::string& name, const std::string& content,
                         mode_t mode) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return "no file name: " + name;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Failure("cannot open the folder " + folder.string() + " (a link is not taken)");
    struct stat status {};
    if (fstat(dir, &status) != 0 || status.st_uid != getuid() || (status.st_mode & S_IWOTH) != 0) {
        close(dir);
        return folder.string() + " is not a folder of this user's alone";
    }
    const std::string partial = PartialName(name);
    const int fd = openat(dir, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        std::string why = Failure("cannot create a file in " + folder.string());
        close(dir);
        return why;
    }
    const bool written = WriteAll(fd, content) && fchmod(fd, mode) == 0;
    std::string why = written ? "" : Failure("cannot write " + (folder / name).string());
    if (close(fd) != 0 && why.empty()) why = Failure("cannot write " + (folder / name).string());
    if (why.empty() && renameat(dir, partial.c_str(), dir, name.c_str()) != 0)
        why = Failure("cannot write " + (folder / name).string());
    if (!why.empty()) unlinkat(dir, partial.c_str(), 0);
    close(dir);
    return why;
}

}  // namespace desktop::x11
