// The process-wide frame theme over the registry and DWM.
#pragma once

#include <windows.h>

namespace tandrell::win32 {

// The application's choice if it made one, else the system's "AppsUseLightTheme"; unreadable: unchanged.
void ApplyFrameTheme(HWND window);
// Records the application's choice for the rest of the process and applies it when a window is given.
void SetAppFrameTheme(bool dark, HWND window);
void SetFrameColors(bool dark, HWND window);

}  // namespace tandrell::win32
