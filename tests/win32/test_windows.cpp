// test_windows.exe: windows of another Windows program for the cow to walk
// on, opened, moved and closed on command. Wine's WindowFromPoint sees only
// Wine's own windows, so the integration tests cannot use X clients for this.
//
// Commands, one per line on standard input; each is answered on standard
// output with one line once it has been carried out:
//   open NAME X Y WIDTH HEIGHT [TITLE...]   -> "opened NAME HWND"
//   create NAME X Y WIDTH HEIGHT [options] [title=TEXT]
//                                           -> "opened NAME HWND"
//       a window with a caption, or with the options:
//         popup           a pop-up (WS_POPUPWINDOW)
//         maximized       maximised (WS_MAXIMIZE)
//         owner=OTHER     owned by the window OTHER; an owned window is a
//                         pop-up with a caption, as dialogs are (only those
//                         name their owner as their parent)
//         hole=x,y,w,h    the window's region minus this rectangle
//         hidden          not shown
//         class=NAME      a plain pop-up of the window class NAME (as the
//                         shell's Progman or WorkerW), allowed any size,
//                         even larger than the screen
//         title=TEXT      the title: the rest of the line (so it comes last)
//   move NAME X Y                           -> "moved NAME"
//   inspect TITLE                           -> "window EXSTYLE"
//       of another program's top-level window with that title: its
//       extended style (in decimal); "error ..." when there is none
//   place X Y WIDTH HEIGHT TITLE            -> "placed LEFT TOP RIGHT BOTTOM"
//       moves and sizes another program's top-level window with that
//       title; its rectangle as GetWindowRect then gives it
//   close NAME                              -> "closed NAME"
//   quit (or the end of the input)          -> "bye", and the program ends
// An unknown command or name is answered with "error ...".
// The windows are plain popups (no border, no caption), grey, placed exactly
// where asked.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr UINT kCommandMessage = WM_APP + 1;
constexpr const wchar_t* kClassName = L"QuorvelTestWindow";

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

void Answer(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;  // only the "close" command closes a window
    if (message == WM_GETMINMAXINFO) {
        // No limit: the system would otherwise cut a window to the screen.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMaxSize = limits->ptMaxTrackSize = POINT{32000, 32000};
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the window class once; the grey of the test windows.
bool RegisterWindowClass(const std::wstring& name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &windowClass)) return true;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNSHADOW);
    windowClass.lpszClassName = name.c_str();
    return RegisterClassExW(&windowClass) != 0;
}

class Windows {
public:
    void Run(const std::string& line) {
        std::istringstream words(line);
        std::string command, name;
        words >> command >> name;
        if (command == "open") {
            int x = 0, y = 0, w = 0, h = 0;
            if (!(words >> x >> y >> w >> h)) return Answer("error open needs NAME X Y WIDTH HEIGHT");
            std::string title;
            std::getline(words >> std::ws, title);
            Open(name, x, y, w, h, title);
        } else if (command == "create") {
            Create(name, words);
        } else if (command == "move") {
            int x = 0, y = 0;
            HWND window = Find(name);
            if (!window || !(words >> x >> y)) return Answer("error move " + name);
            SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            Answer("moved " + name);
        } else if (command == "inspect") {
            std::string rest;
            std::getline(words, rest);
            Inspect(name + rest);
        } else if (command == "place") {
            Place(line);
        } else if (command == "close") {
            HWND window = Find(name);
            if (!window) return Answer("error close " + name);
            DestroyWindow(window);
            windows_.erase(name);
            Answer("closed " + name);
        } else if (!command.empty()) {
            Answer("error unknown command " + command);
        }
    }

private:
    void Open(const std::string& name, int x, int y, int w, int h, const std::string& title) {
        if (windows_.count(name)) return Answer("error open " + name + " exists");
        HWND window = CreateWindowExW(0, kClassName, Widen(title).c_str(), WS_POPUP, x, y, w, h, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (!window) return Answer("error open " + name);
        ShowWindow(window, SW_SHOWNA);
        UpdateWindow(window);
        windows_[name] = window;
        Answer("opened " + name + " " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    }

    void Create(const std::string& name, std::istringstream& words) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!(words >> x >> y >> w >> h)) return Answer("error create needs NAME X Y WIDTH HEIGHT");
        if (windows_.count(name)) return Answer("error create " + name + " exists");
        DWORD style = WS_OVERLAPPEDWINDOW;
        HWND owner = nullptr;
        bool shown = true;
        int hx = 0, hy = 0, hw = 0, hh = 0;
        bool holed = false;
        std::string title = name, word;
        std::wstring className = kClassName;
        while (words >> word) {
            if (word.rfind("class=", 0) == 0) {
                className = Widen(word.substr(6));
                style = WS_POPUP;
                if (!RegisterWindowClass(className)) return Answer("error class " + word.substr(6));
            } else if (word == "popup")
                style = WS_POPUPWINDOW;
            else if (word == "maximized")
                style = WS_OVERLAPPEDWINDOW | WS_MAXIMIZE;
            else if (word == "hidden")
                shown = false;
            else if (word.rfind("owner=", 0) == 0) {
                owner = Find(word.substr(6));
                if (!owner) return Answer("error no window " + word.substr(6));
                style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
            } else if (word.rfind("hole=", 0) == 0) {
                holed = std::sscanf(word.c_str() + 5, "%d,%d,%d,%d", &hx, &hy, &hw, &hh) == 4;
                if (!holed) return Answer("error bad " + word);
            } else if (word.rfind("title=", 0) == 0) {
                std::string rest;
                std::getline(words, rest);
                title = word.substr(6) + rest;
                break;
            } else {
                return Answer("error unknown option " + word);
            }
        }
        HWND window = CreateWindowExW(0, className.c_str(), Widen(title).c_str(), style, x, y, w, h, owner,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window) return Answer("error create " + name);
        if (holed) {
            HRGN region = CreateRectRgn(0, 0, w, h);
            HRGN hole = CreateRectRgn(hx, hy, hx + hw, hy + hh);
            CombineRgn(region, region, hole, RGN_DIFF);
            DeleteObject(hole);
            SetWindowRgn(window, region, TRUE);  // the system owns the region from now on
        }
        if (shown) {
            ShowWindow(window, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNA);
            UpdateWindow(window);
        }
        windows_[name] = window;
        Answer("opened " + name + " " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));
    }

    static void Inspect(const std::string& title) {
        HWND window = FindWindowW(nullptr, Widen(title).c_str());
        if (!window) return Answer("error no window titled " + title);
        const auto exStyle = std::uint32_t(GetWindowLongW(window, GWL_EXSTYLE));
        Answer("window " + std::to_string(exStyle));
    }

    static void Place(const std::string& line) {
        std::istringstream words(line);
        std::string command, title;
        int x = 0, y = 0, w = 0, h = 0;
        if (!(words >> command >> x >> y >> w >> h)) return Answer("error place needs X Y WIDTH HEIGHT TITLE");
        std::getline(words >> std::ws, title);
        HWND window = FindWindowW(nullptr, Widen(title).c_str());
        if (!window) return Answer("error no window titled " + title);
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rect{};
        GetWindowRect(window, &rect);
        Answer("placed " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
               std::to_string(rect.right) + " " + std::to_string(rect.bottom));
    }

    HWND Find(const std::string& name) const {
        auto it = windows_.find(name);
        return it == windows_.end() ? nullptr : it->second;
    }

    std::map<std::string, HWND> windows_;
};

}  // namespace

int main() {
    RegisterWindowClass(kClassName);

    // Standard input is read by a thread of its own; each line reaches the
    // window thread as a thread message, so the windows keep being served
    // while no command comes.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before the reader posts
    // A Win32 thread: MinGW's default threading model has no std::thread.
    static DWORD windowThread = 0;
    windowThread = GetCurrentThreadId();
    HANDLE reader = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line == "quit") break;
                PostThreadMessageW(windowThread, kCommandMessage, 0,
                                   reinterpret_cast<LPARAM>(new std::string(line)));
            }
            PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
            return 0;
        },
        nullptr, 0, nullptr);
    if (reader) CloseHandle(reader);

    Windows windows;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kCommandMessage) {
            std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(msg.lParam));
            windows.Run(*line);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Answer("bye");
    return 0;
}
