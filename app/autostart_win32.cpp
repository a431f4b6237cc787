/*
 * Switches starting at log-on by setting or deleting one value under the current user's Run key.
 * The value's text is a full command line made from the running program's path and the given
 * arguments. System errors are turned into readable text and returned in the outcome, and nothing
 * is printed here.
 */
#include "app/autostart_win32.h"

#include "app/windows_command_line.h"
#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

namespace quorvel {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Quorvel";
constexpr const char* kValuePath = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Quorvel";

std::string RunningProgram() {
    // Long paths: the buffer grows until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length proves the path complete. The buffer goes from 260 characters to 520,
        // 1040 and so on.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return "quorvel.exe";
        if (length < path.size()) return desktop::win32::Narrow(path.substr(0, length));
        path.resize(path.size() * 2);
    }
}

std::string ErrorText(LSTATUS status) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer through this parameter,
    // hence the cast and the LocalFree below. If no message is found, text stays null and the
    // number is reported.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? desktop::win32::Narrow(text) : "error " + std::to_string(status);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

}  // namespace

AutostartOutcome SetWindowsAutostart(bool on, const std::vector<std::string>& arguments) {
    HKEY key = nullptr;
    // Opens the key, or creates it if it is absent. KEY_SET_VALUE is enough for both writing and
    // deleting a value.
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return {false, std::string("cannot open ") + kValuePath + ": " + ErrorText(status)};
    AutostartOutcome outcome;
    if (on) {
        const std::string line = WindowsCommandLine(RunningProgram(), arguments);
        const std::wstring value = desktop::win32::Widen(line);
        // The size is in bytes and includes the terminating null: 10 characters take (10 + 1) * 2
        // = 22 bytes.
        status = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                DWORD((value.size() + 1) * sizeof(wchar_t)));
        outcome =
            status == ERROR_SUCCESS
                ? AutostartOutcome{true, std::string("autostart on: wrote ") + kValuePath + " = " + line}
                : AutostartOutcome{false, std::string("cannot write ") + kValuePath + ": " + ErrorText(status)};
    } else {
        // An absent value is reported as success, so switching off can be repeated.
        status = RegDeleteValueW(key, kValueName);
        if (status == ERROR_SUCCESS)
            outcome = {true, std::string("autostart off: removed ") + kValuePath};
        else if (status == ERROR_FILE_NOT_FOUND)
            outcome = {true, std::string("autostart was already off: ") + kValuePath + " does not exist"};
        else
            outcome = {false, std::string("cannot remove ") + kValuePath + ": " + ErrorText(status)};
    }
    // The branches above fill outcome and do not return, so the key is closed on each of those
    // paths.
    RegCloseKey(key);
    return outcome;
}

}  // namespace quorvel
