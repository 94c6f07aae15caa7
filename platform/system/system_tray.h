#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace platform::system {

// One line of the tray's context menu: a clickable entry with its number, or a disabled separator.
struct SystemTrayEntry {
    int id = 0;
    QString label;
    bool separator = false;
};

// The system tray icon with its context menu. Either mouse button opens the menu; a click on an entry reports
// its number through `entryClicked`. Main thread only; `entryClicked` is emitted from the menu's own signal.
class SystemTray : public QObject {
    Q_OBJECT
public:
    using Available = std::function<bool()>;

    // An empty function means the system's answer (QSystemTrayIcon::isSystemTrayAvailable).
    explicit SystemTray(Available available = {});
    ~SystemTray() override;

    // Creates the icon and its menu (replacing any earlier ones, as `remove` does); shows the icon where the
    // system has a tray.
    void install(const QIcon& icon, const QString& toolTip, const std::vector<SystemTrayEntry>& entries);
    // Hides the icon at once and drops it and its menu; safe from inside a click on one of the entries.
    void remove();

    bool available() const { return available_(); }
    QSystemTrayIcon* icon() const { return icon_.get(); }
    QMenu* menu() const { return menu_.get(); }

Q_SIGNALS:
    void entryClicked(int id);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    Available available_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
};

}  // namespace platform::system
