#pragma once

#include <QMetaObject>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "platform/async/lifetime.h"
#include "platform/system/system_tray.h"
#include "root/window/desktop_window.h"
#include "root/window/tray_menu.h"

class QMenu;
class QSystemTrayIcon;

namespace tandrell::shell {

// The application's tray (platform/system's tray icon with the show, settings and quit entries), and the main
// window's close button turned into "hide" (or "minimise" where the system offers no tray, so the window
// always stays reachable).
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

    // While remote control is granted the menu offers to stop it; the entry runs `stop`.
    void setRemoteControlStop(std::function<void()> stop) { stopRemoteControl_ = std::move(stop); }
    void setRemoteControlGranted(bool granted);
    // Brings the window to the front, then opens the settings dialog (shell/widgets/settings_dialog.h) over
    // the root navigator's current view while that is shown.
    QCoro::Task<void> openSettingsModal();

    const TrayMenu& menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_.icon(); }
    QMenu* contextMenu() const { return tray_.menu(); }

    static DesktopTray& shared();

private:
    void onWindowEvent(platform::window_manager::WindowEvent event);
    void installMenu();
    QCoro::Task<void> hideOnClose();

    DesktopWindow* window_;
    Quit quit_;
    TrayMenu menu_;
    std::function<void()> stopRemoteControl_;
    bool installed_ = false;
    platform::system::SystemTray tray_;
    QMetaObject::Connection windowListener_;
    platform::async::Lifetime lifetime_;
};

QCoro::Task<void> initTray();
QCoro::Task<void> destroyTray();

}  // namespace tandrell::shell
