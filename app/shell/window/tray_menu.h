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

    // show, settings, a disabled separator, quit.
    TrayMenu();

    const std::vector<TrayMenuEntry>& entries() const { return entries_; }
    // The key of the entry with the number; none for an unknown number or the separator.
    std::optional<QString> keyOf(int id) const;
    int idOf(const QString& key) const;

private:
    std::vector<TrayMenuEntry> entries_;
};

}  // namespace tandrell::shell
