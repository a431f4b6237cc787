// What the Desktop Window Manager of Windows Vista and later knows of a
// window and user32 does not: its visible frame and whether it is cloaked.
// The probe asks through this interface, so a test can give the answers of
// a Windows 10 or 11 desktop where there is none (Wine).
#pragma once

#include <memory>

#include "desktop/types.h"

namespace desktop::win32 {

class DwmQueries {
public:
    virtual ~DwmQueries() = default;

    // The visible frame, DWMWA_EXTENDED_FRAME_BOUNDS: the window's rectangle
    // without the invisible resize borders Windows 10 and 11 add around it.
    // False where the DWM does not answer (no DWM, a window that is gone).
    virtual bool ExtendedFrameBounds(WindowHandle window, TRect& frame) = 0;
    // DWMWA_CLOAKED non-zero: shown but kept off the screen (a window on
    // another virtual desktop, a suspended store app).
    virtual bool IsCloaked(WindowHandle window) = 0;
};

// DwmGetWindowAttribute from dwmapi.dll, loaded when first asked; where the
// DLL or the function is missing nothing is answered.
std::unique_ptr<DwmQueries> SystemDwmQueries();

}  // namespace desktop::win32
