#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tandrell::shell {

// One entry of the tray's context menu; each carries a number unique within the process, by which the tray
// reports a click.
struct TrayMenuEntry {
    int id = 0;
    QString key;       // empty for the separator
    QString labelKey;  // translation key
    bool separator = false;
};

class TrayMenu {
public:
    static constexpr const char* kShow = "show";
    static constexpr const char* kSettings = "settings";
    static constexpr const char* kQuit = "quit";
    static constexpr const char* kStopRemoteControl = "stopRemoteControl";

    // show, settings, a disabled separator, quit; "stop remote control" after settings while the user's grant
    // of remote control stands.
    TrayMenu();

    // The entries shown now.
    std::vector<TrayMenuEntry> entries() const;
    void setRemoteControlGranted(bool granted) { remoteControlGranted_ = granted; }
    bool remoteControlGranted() const { return remoteControlGranted_; }
    // The key of the entry with the number; none for an unknown number or the separator.
    std::optional<QString> keyOf(int id) const;
    int idOf(const QString& key) const;

private:
    std::vector<TrayMenuEntry> entries_;
    TrayMenuEntry stopRemoteControl_;
    bool remoteControlGranted_ = false;
};

}  // namespace tandrell::shell
