/*
 * Turns a UTF-8 address into UTF-16 and hands it to the shell, which picks the program that opens
 * it.
 */
#include "desktop/win32/win32_shell.h"

#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

#include <shellapi.h>

namespace desktop::win32 {

void Win32Shell::Open(const std::string& address) {
    const std::wstring file = Widen(address);
    ShellExecuteW(GetActiveWindow(), L"open", file.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace desktop::win32
