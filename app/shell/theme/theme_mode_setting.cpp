/*
 * Holds the theme choice and the system's setting, and signals a change after storing it, so
 * listeners read the new value. Setting an equal value stays silent.
 */
#include "shell/theme/theme_mode_setting.h"

namespace tandrell::shell {

ThemeModeSetting& ThemeModeSetting::instance() {
    static auto* setting = new ThemeModeSetting;  // lives until the process ends
    return *setting;
}

void ThemeModeSetting::setDarkMode(std::optional<bool> isDarkMode) {
    if (isDarkMode == isDarkMode_) {
        return;
    }
    isDarkMode_ = isDarkMode;
    Q_EMIT changed();
}

void ThemeModeSetting::setSystemIsDark(bool dark) {
    if (dark == systemIsDark_) {
        return;
    }
    systemIsDark_ = dark;
    // Emitted even while an explicit choice keeps effectiveDark() the same.
    Q_EMIT changed();
}

}  // namespace tandrell::shell
