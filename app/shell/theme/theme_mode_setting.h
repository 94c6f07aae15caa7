#pragma once

#include <QtCore/QObject>

#include <optional>

namespace tandrell::shell {

// The user's theme choice as the app configuration holds it: absent follows the system, true is
// dark, false light. The configuration holder keeps it current; views that depend on it listen.
class ThemeModeSetting : public QObject {
    Q_OBJECT
public:
    static ThemeModeSetting& instance();

    std::optional<bool> isDarkMode() const { return isDarkMode_; }
    void setDarkMode(std::optional<bool> isDarkMode);
    // Whether the system's setting is dark; the root keeps it current.
    bool systemIsDark() const { return systemIsDark_; }
    void setSystemIsDark(bool dark);
    // The theme in effect: the choice, or the system's setting while there is none.
    bool effectiveDark() const { return isDarkMode_.value_or(systemIsDark_); }

Q_SIGNALS:
    void changed();

private:
    std::optional<bool> isDarkMode_;
    bool systemIsDark_ = false;
};

}  // namespace tandrell::shell
