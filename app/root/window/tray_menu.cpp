/*
 * Builds the tray's entries once and works out on each request which are shown, so both lookups
 * see the same menu as the user.
 */
#include "root/window/tray_menu.h"

#include <atomic>

namespace tandrell::shell {
namespace {

// Counts from 1, which leaves 0 free as idOf's answer for "not found".
int nextId() {
    static std::atomic<int> last{0};
    return ++last;
}

TrayMenuEntry entry(const char* key, const char* labelKey) {
    return {nextId(), QString::fromLatin1(key), QString::fromLatin1(labelKey), false};
}

}  // namespace

TrayMenu::TrayMenu()
    : entries_{entry(kShow, "trayShowApp"),
               entry(kSettings, "settings"),
               {nextId(), {}, {}, true},
               entry(kQuit, "trayQuit")},
      stopRemoteControl_(entry(kStopRemoteControl, "trayStopRemoteControl")) {}

std::vector<TrayMenuEntry> TrayMenu::entries() const {
    std::vector<TrayMenuEntry> shown = entries_;
    if (remoteControlGranted_) {
        // Index 2 follows show and settings; changing the order in the constructor moves this
        // entry too.
        shown.insert(shown.begin() + 2, stopRemoteControl_);
    }
    return shown;
}

std::optional<QString> TrayMenu::keyOf(int id) const {
    for (const TrayMenuEntry& e : entries()) {
        if (e.id == id && !e.separator) {
            return e.key;
        }
    }
    return std::nullopt;
}

// An entry that is currently hidden gives 0, as an unknown key does.
int TrayMenu::idOf(const QString& key) const {
    for (const TrayMenuEntry& e : entries()) {
        if (e.key == key && !e.separator) {
            return e.id;
        }
    }
    return 0;
}

}  // namespace tandrell::shell
