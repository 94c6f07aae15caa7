#pragma once

#include "platform/system/login_item.h"

namespace platform::system {

// Linux: a desktop entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart).
class XdgAutostartEntry : public LoginItem {
public:
    // An empty folder means the user's autostart folder.
    explicit XdgAutostartEntry(QString folder = {});

    void setup(const LoginItemSpec& spec) override;
    // An entry that exists and is not switched off ("Hidden=true", "X-GNOME-Autostart-enabled=false").
    bool isEnabled() override;
    void enable() override;

    QString filePath() const;
    static QString userAutostartFolder();
    // The Exec value: the program quoted, with the characters the format reserves escaped.
    static QString execLine(const QString& program);
    // A file name from the application's name: only letters, digits, '-', '_' and '.', never a path.
    static QString fileNameFor(const QString& appName);

private:
    QString folder_;
    LoginItemSpec spec_;
};

}  // namespace platform::system
