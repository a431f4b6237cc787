// post_message.exe: posts a window message to the window with a given
// title, or to that window's thread, from another Windows process.
//   post_message.exe [--thread] TITLE MESSAGE [WPARAM [LPARAM]]
// Prints the window found and exits 0; exits 1 when no window has the title
// or the post fails, 2 on a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(std::wcslen(wide.c_str()));
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool toThread = argc > 1 && std::strcmp(argv[1], "--thread") == 0;
    if (toThread) ++first;
    if (argc - first < 2 || argc - first > 4) {
        std::fprintf(stderr, "usage: post_message.exe [--thread] TITLE MESSAGE [WPARAM [LPARAM]]\n");
        return 2;
    }
    const std::wstring title = Widen(argv[first]);
    const UINT message = UINT(std::strtoul(argv[first + 1], nullptr, 0));
    const WPARAM wParam = argc - first > 2 ? WPARAM(std::strtoll(argv[first + 2], nullptr, 0)) : 0;
    const LPARAM lParam = argc - first > 3 ? LPARAM(std::strtoll(argv[first + 3], nullptr, 0)) : 0;

    HWND window = FindWindowW(nullptr, title.c_str());
    if (!window) {
        std::fprintf(stderr, "post_message: no window titled %s\n", argv[first]);
        return 1;
    }
    BOOL posted = FALSE;
    if (toThread)
        posted = PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), message, wParam, lParam);
    else
        posted = PostMessageW(window, message, wParam, lParam);
    std::printf("posted %u to %s %llu\n", message, toThread ? "thread of" : "window",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return posted ? 0 : 1;
}
