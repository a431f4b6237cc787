// chaos.exe: hostile surroundings for a running cow under Wine. For the
// given number of seconds it opens, moves, resizes, restacks, shows, hides
// and closes windows of its own around the cow (some titled "Quorvel", as
// a cow is), and posts messages numbered 1420 to 1427 with random
// parameters to the cow's window and to its thread.
//   chaos.exe SECONDS SEED
// Prints "created N posted M" and ends with 0; 1 when there is no cow.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kClassName = L"QuorvelChaosWindow";
constexpr int kMaxWindows = 40;

class Chaos {
public:
    Chaos(HWND cow, unsigned seed) : cow_(cow), random_(seed) {
        cowThread_ = GetWindowThreadProcessId(cow, nullptr);
    }
    ~Chaos() {
        for (HWND w : windows_) DestroyWindow(w);
    }

    // One change to one of the windows, or a new window.
    void Step() {
        RECT around{};
        GetWindowRect(cow_, &around);
        const int x = around.left, y = around.bottom;
        const int what = Pick(0, 7);
        if (windows_.empty() || (what == 0 && windows_.size() < kMaxWindows)) return Create(x, y);
        const std::size_t index = std::size_t(Pick(0, int(windows_.size()) - 1));
        HWND w = windows_[index];
        constexpr UINT kQuiet = SWP_NOACTIVATE | SWP_NOOWNERZORDER;
        switch (what) {
            case 1:
                SetWindowPos(w, nullptr, x + Pick(-300, 200), y + Pick(-150, 100), 0, 0,
                             kQuiet | SWP_NOSIZE | SWP_NOZORDER);
                break;
            case 2:
                SetWindowPos(w, nullptr, 0, 0, Pick(1, 700), Pick(1, 400), kQuiet | SWP_NOMOVE | SWP_NOZORDER);
                break;
            case 3: SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, kQuiet | SWP_NOMOVE | SWP_NOSIZE); break;
            case 4: SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, kQuiet | SWP_NOMOVE | SWP_NOSIZE); break;
            case 5: ShowWindow(w, SW_SHOWNA); break;
            case 6: ShowWindow(w, SW_HIDE); break;
            case 7:
                DestroyWindow(w);
                windows_.erase(windows_.begin() + std::ptrdiff_t(index));
                break;
            default: break;
        }
    }

    // One message 1420 to 1427 with random parameters, to the cow's window
    // or its thread.
    void Post() {
        const UINT message = UINT(Pick(1420, 1427));
        const auto wParam = WPARAM(random_()) << 32 | WPARAM(random_());
        const auto lParam = LPARAM(LPARAM(random_()) << 32 | LPARAM(random_()));
        const bool toThread = Pick(0, 1) == 0;
        if (toThread ? PostThreadMessageW(cowThread_, message, wParam, lParam)
                     : PostMessageW(cow_, message, wParam, lParam))
            ++posted_;
    }

    int Created() const { return created_; }
    int Posted() const { return posted_; }

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void Create(int x, int y) {
        const std::wstring title = Pick(0, 4) == 0 ? L"Quorvel" : L"chaos " + std::to_wstring(created_);
        const DWORD style = Pick(0, 2) == 0 ? WS_POPUP : WS_OVERLAPPEDWINDOW;
        HWND w = CreateWindowExW(0, kClassName, title.c_str(), style, x + Pick(-300, 200), y + Pick(-100, 80),
                                 Pick(1, 600), Pick(1, 300), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!w) return;
        if (Pick(0, 4) != 0) ShowWindow(w, SW_SHOWNA);
        windows_.push_back(w);
        ++created_;
    }

    HWND cow_;
    DWORD cowThread_ = 0;
    std::mt19937 random_;
    std::vector<HWND> windows_;
    int created_ = 0;
    int posted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chaos.exe SECONDS SEED\n");
        return 2;
    }
    const DWORD seconds = DWORD(std::strtoul(argv[1], nullptr, 10));
    const unsigned seed = unsigned(std::strtoul(argv[2], nullptr, 10));
    HWND cow = FindWindowW(L"QuorvelCow", L"Quorvel");
    if (!cow) {
        std::fprintf(stderr, "chaos: no cow\n");
        return 1;
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);

    int created = 0, posted = 0;
    {
        Chaos chaos(cow, seed);
        const DWORD end = GetTickCount() + seconds * 1000;
        while (int(end - GetTickCount()) > 0 && IsWindow(cow)) {
            // Window changes are slow under Wine (each one a round trip to
            // the X server); messages are cheap.
            chaos.Step();
            for (int i = 0; i < 16; ++i) chaos.Post();
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(20);  // the pace of the changes, not a wait for a state
        }
        created = chaos.Created();
        posted = chaos.Posted();
    }
    std::printf("created %d posted %d\n", created, posted);
    return 0;
}
