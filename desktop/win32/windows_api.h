// windows.h for the .cpp files of this platform, included after every
// header of the program: its macros would rename the interface's methods
// (PostMessage, GetWindowText, CreateDialog) and clash with the value names
// of desktop/types.h (RGB, WS_CHILD, ...). The names of the interface are
// freed again here; the Win32 functions are called by their W names.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>

#undef PostMessage
#undef GetWindowText
#undef CreateDialog
