/*
 * Connects the portable frame theme to the registry and DWM. The free functions all go through one
 * lazily built theme, so a choice recorded for one window also governs windows coloured later.
 */
#include "frame_theme_win32.h"

#include <dwmapi.h>

#include "frame_theme.h"

namespace tandrell::win32 {
namespace {

class Win32FrameThemePort : public FrameThemePort {
public:
    std::optional<uint32_t> ReadAppsUseLightTheme() override {
        DWORD value = 0;
        DWORD size = sizeof(value);
        // The type filter makes a value that is not a DWORD fail like a missing one, so both end
        // as no setting.
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
        if (status != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return value;
    }

    void SetWindowAttribute(void* window, uint32_t attribute, uint32_t value) override {
        DWORD data = value;
        DwmSetWindowAttribute(static_cast<HWND>(window), attribute, &data, sizeof(data));
    }
};

// Main thread only, like every window message.
FrameTheme& Theme() {
    // Declared before the theme, which keeps a reference to it.
    static Win32FrameThemePort port;
    static FrameTheme theme(port);
    return theme;
}

}  // namespace

void ApplyFrameTheme(HWND window) {
    Theme().Apply(window);
}

void SetAppFrameTheme(bool dark, HWND window) {
    Theme().SetAppChoice(dark, window);
}

void SetFrameColors(bool dark, HWND window) {
    Theme().SetColors(dark, window);
}

}  // namespace tandrell::win32
