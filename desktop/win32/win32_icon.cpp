#include "desktop/win32/win32_icon.h"

#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

// Keeps the name of the first icon group and stops the enumeration. An
// integer name stays as it is; a text name is copied, as the system's copy
// lives only during the call.
BOOL CALLBACK KeepFirstName(HMODULE, LPCWSTR, LPWSTR resourceName, LONG_PTR result) {
    *reinterpret_cast<wchar_t**>(result) = IS_INTRESOURCE(resourceName) ? resourceName : _wcsdup(resourceName);
    return FALSE;
}

// The name of the module's first icon group, whatever the build called it.
const wchar_t* FirstIconName() {
    static wchar_t* name = [] {
        wchar_t* found = nullptr;
        EnumResourceNamesW(GetModuleHandleW(nullptr), RT_GROUP_ICON, &KeepFirstName,
                           reinterpret_cast<LONG_PTR>(&found));
        return found;
    }();
    return name;
}

HICON LoadProgramIcon(int widthMetric, int heightMetric) {
    const wchar_t* name = FirstIconName();
    if (!name) return nullptr;
    // LR_SHARED: the system keeps the icon for the program's life.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                         LR_SHARED));
}

}  // namespace

void GiveProgramIcon(WindowHandle window) {
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (HICON big = LoadProgramIcon(SM_CXICON, SM_CYICON))
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON))
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

}  // namespace desktop::win32
