#include "platform/system/system_tray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace platform::system {

SystemTray::SystemTray(Available available)
    : available_(available ? std::move(available) : Available(&QSystemTrayIcon::isSystemTrayAvailable)) {}

SystemTray::~SystemTray() = default;

void SystemTray::install(const QIcon& icon, const QString& toolTip,
                         const std::vector<SystemTrayEntry>& entries) {
    remove();
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setIcon(icon);
    icon_->setToolTip(toolTip);
    menu_ = std::make_unique<QMenu>();
    for (const SystemTrayEntry& entry : entries) {
        QAction* action = entry.separator ? menu_->addSeparator() : menu_->addAction(entry.label);
        action->setData(entry.id);
        action->setEnabled(!entry.separator);
    }
    connect(menu_.get(), &QMenu::triggered, this,
            [this](QAction* action) { Q_EMIT entryClicked(action->data().toInt()); });
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &SystemTray::onActivated);
    if (available_()) {
        icon_->show();
    }
}

void SystemTray::remove() {
    if (icon_) {
        icon_->hide();
        icon_->disconnect(this);
    }
    if (menu_) {
        menu_->disconnect(this);
    }
    // A click on an entry reaches us from inside the menu's own signal, and the menu goes on using itself
    // once it returns: both go when the event loop next runs (at the latest when it ends), not now.
    if (QSystemTrayIcon* icon = icon_.release()) {
        icon->deleteLater();
    }
    if (QMenu* menu = menu_.release()) {
        menu->deleteLater();
    }
}

void SystemTray::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) && menu_) {
        menu_->popup(QCursor::pos());
    }
}

}  // namespace platform::system
