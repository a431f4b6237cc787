// Starting the cow when the user logs on to Windows: the value "Quorvel"
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Run, whose text
// Windows runs as a command line. Per user, so no administrator is asked.
#pragma once

#include <string>
#include <vector>

#include "app/autostart.h"

namespace quorvel {

// Writes the value with the running program's full path and the
// arguments (on), or removes it (off); says what was done.
AutostartOutcome SetWindowsAutostart(bool on, const std::vector<std::string>& arguments);

}  // namespace quorvel
