#include "desktop/win32/dwm_queries.h"

#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

// dwmapi.h's attribute numbers and function type, declared here: the DLL is
// loaded at run time, so the program imports nothing beyond user32's world.
constexpr DWORD kExtendedFrameBounds = 9;  // DWMWA_EXTENDED_FRAME_BOUNDS
constexpr DWORD kCloaked = 14;             // DWMWA_CLOAKED
using GetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);

class SystemDwm : public DwmQueries {
public:
    SystemDwm() {
        // Loaded from the system folder only, never from the program's own.
        module_ = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_)
            getAttribute_ = reinterpret_cast<GetWindowAttributeFunction>(
                reinterpret_cast<void*>(::GetProcAddress(module_, "DwmGetWindowAttribute")));
    }
    ~SystemDwm() override {
        if (module_) ::FreeLibrary(module_);
    }
    SystemDwm(const SystemDwm&) = delete;
    SystemDwm& operator=(const SystemDwm&) = delete;

    bool ExtendedFrameBounds(WindowHandle window, TRect& frame) override {
        RECT r{};
        if (!getAttribute_ ||
            FAILED(getAttribute_(reinterpret_cast<HWND>(window), kExtendedFrameBounds, &r, sizeof r)))
            return false;
        frame = {r.left, r.top, r.right, r.bottom};
        return true;
    }

    bool IsCloaked(WindowHandle window) override {
        DWORD cloaked = 0;
        if (!getAttribute_ ||
            FAILED(getAttribute_(reinterpret_cast<HWND>(window), kCloaked, &cloaked, sizeof cloaked)))
            return false;
        return cloaked != 0;
    }

private:
    HMODULE module_ = nullptr;
    GetWindowAttributeFunction getAttribute_ = nullptr;
};

}  // namespace

std::unique_ptr<DwmQueries> SystemDwmQueries() { return std::make_unique<SystemDwm>(); }

}  // namespace desktop::win32
