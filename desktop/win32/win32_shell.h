// Opens an address with the user's default handler through ShellExecuteW.
#pragma once

#include "desktop/shell.h"

namespace desktop::win32 {

class Win32Shell : public Shell {
public:
    // "open" with SW_SHOW, owned by the active window; the result is not
    // looked at.
    void Open(const std::string& address) override;
};

}  // namespace desktop::win32
