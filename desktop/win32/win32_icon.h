// The program's icon on a window: the taskbar button, Alt+Tab and the
// caption show it.
#pragma once

#include "desktop/types.h"

namespace desktop::win32 {

// Sends WM_SETICON with the first icon of the program's module, big and
// small, each at the size the system asks; nothing when the module has none.
void GiveProgramIcon(WindowHandle window);

}  // namespace desktop::win32
