/*
 * Decides between dark and light and writes the frame's colours through the port. A recorded
 * application choice comes first, and the system setting is read only without one. Both routes end
 * in SetColors, which sends the attributes in table order.
 */
#include "frame_theme.h"

namespace tandrell::win32 {

std::array<FrameAttribute, 5> FrameColorAttributes(bool dark) {
    const uint32_t caption = dark ? kDarkCaptionColor : kLightCaptionColor;
    const uint32_t flag = dark ? 1 : 0;
    return {{
        {kAttributeImmersiveDarkMode, flag},
        {kAttributeImmersiveDarkModeOld, flag},
        {kAttributeCaptionColor, caption},
        {kAttributeTextColor, dark ? kWhite : kDarkCaptionColor},
        {kAttributeBorderColor, caption},
    }};
}

void FrameTheme::Apply(void* window) {
    if (appChose_) {
        SetColors(appDark_, window);
        return;
    }
    std::optional<uint32_t> appsUseLightTheme = port_.ReadAppsUseLightTheme();
    if (!appsUseLightTheme) {
        return;
    }
    // Only 0 means dark; 1 and 7 both give light.
    SetColors(*appsUseLightTheme == 0, window);
}

void FrameTheme::SetAppChoice(bool dark, void* window) {
    appDark_ = dark;
    appChose_ = true;
    // Without a window the choice waits for the next Apply.
    if (window != nullptr) {
        SetColors(dark, window);
    }
}

void FrameTheme::SetColors(bool dark, void* window) {
    for (const FrameAttribute& write : FrameColorAttributes(dark)) {
        port_.SetWindowAttribute(window, write.attribute, write.value);
    }
}

}  // namespace tandrell::win32
