#pragma once

#include <QMetaObject>
#include <QObject>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "platform/async/lifetime.h"
#include "shell/window/desktop_window.h"
#include "shell/window/tray_menu.h"

class QMenu;

namespace tandrell::shell {

// The tray icon with its menu, and the main window's close button turned into "hide" (or "minimise" where the
// system offers no tray, so the window always stays reachable).
class DesktopTray : public QObject {
    Q_OBJECT
public:
    using TrayAvailable = std::function<bool()>;
    using Quit = std::function<void(int exitCode)>;

    // Empty functions mean the system's answer and ending the main loop with the code.
    explicit DesktopTray(DesktopWindow* window, TrayAvailable available = {}, Quit quit = {});
    ~DesktopTray() override;

    QCoro::Task<void> initTray();
    QCoro::Task<void> destroyTray();

    // A click on a menu entry, by its number; an unknown number does nothing.
    void onMenuItemClick(int id);
    // Brings the window to the front, then opens the settings dialog (shell/widgets/settings_dialog.h) over
    // the root navigator's current view while that is shown.
    QCoro::Task<void> openSettingsModal();

    const TrayMenu& menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return icon_.get(); }
    QMenu* contextMenu() const { return contextMenu_.get(); }

    static DesktopTray& shared();

private:
    void onWindowEvent(platform::window_manager::WindowEvent event);
    QCoro::Task<void> hideOnClose();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void buildContextMenu();

    DesktopWindow* window_;
    TrayAvailable available_;
    Quit quit_;
    TrayMenu menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> contextMenu_;
    QMetaObject::Connection windowListener_;
    platform::async::Lifetime lifetime_;
};

QCoro::Task<void> initTray();
QCoro::Task<void> destroyTray();

}  // namespace tandrell::shell
