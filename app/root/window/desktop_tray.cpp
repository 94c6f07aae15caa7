/*
 * Puts an icon with a menu in the system tray and answers the window's close event by hiding or
 * minimising it. initTray() has to run first: it turns on close prevention, subscribes to window
 * events and installs the menu, and destroyTray() drops the subscription and the icon. Clicks and
 * window events arrive as plain signals, so their handlers start coroutines through spawn(). The
 * quit and settings paths check a lifetime token after waiting, before they touch members again.
 */
#include "root/window/desktop_tray.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>

#include <exception>
#include <string>

#include "platform/async/spawn.h"
#include "platform/system/console_line.h"
#include "platform/ui/navigator_key.h"
#include "shell/i18n/translations.h"
#include "shell/widgets/settings_dialog.h"

namespace tandrell::shell {

using platform::window_manager::WindowEvent;

DesktopTray::DesktopTray(DesktopWindow* window, TrayAvailable available, Quit quit)
    : window_(window),
      // Ends the engine's main loop; the host then returns the code from its entry point.
      quit_(quit ? std::move(quit) : Quit([](int code) { QCoreApplication::exit(code); })),
      tray_(std::move(available)) {
    connect(&tray_, &platform::system::SystemTray::entryClicked, this, &DesktopTray::onMenuItemClick);
}

DesktopTray::~DesktopTray() {
    QObject::disconnect(windowListener_);
}

QCoro::Task<void> DesktopTray::initTray() {
    auto& manager = window_->windowManager();
    QCoro::Task<void> initialized = manager.ensureInitialized();
    co_await initialized;
    QCoro::Task<void> preventing = manager.setPreventClose(true);
    co_await preventing;
    // Drops the listener of an earlier call, so running this twice still gives one hide per close
    // event.
    QObject::disconnect(windowListener_);
    windowListener_ = connect(&manager, &platform::window_manager::WindowManagerClient::windowEvent, this,
                              &DesktopTray::onWindowEvent);

    installed_ = true;
    installMenu();
}

// Rebuilds the whole menu from menu_. Labels are translated at this moment and keep that language
// until the next install; the ids passed on are the ones onMenuItemClick() maps back to keys.
void DesktopTray::installMenu() {
    std::vector<platform::system::SystemTrayEntry> entries;
    for (const TrayMenuEntry& entry : menu_.entries()) {
        entries.push_back(
            {entry.id, entry.separator ? QString() : shell::tr(entry.labelKey), entry.separator});
    }
    // Every size in the file, so the tray picks the one that fits.
    tray_.install(QIcon(QString::fromLatin1(DesktopWindow::kIconAsset)), shell::tr(QStringLiteral("appName")),
                  entries);
}

void DesktopTray::setRemoteControlGranted(bool granted) {
    if (menu_.remoteControlGranted() == granted) {
        return;
    }
    menu_.setRemoteControlGranted(granted);
    // Before initTray() the grant is only stored in menu_; the first install then reads it, so no
    // icon appears early.
    if (installed_) {
        installMenu();
    }
}

QCoro::Task<void> DesktopTray::destroyTray() {
    QObject::disconnect(windowListener_);
    windowListener_ = {};
    // From here on a changed grant is only recorded and does not bring the icon back.
    installed_ = false;
    tray_.remove();
    co_return;
}

void DesktopTray::onMenuItemClick(int id) {
    std::optional<QString> key = menu_.keyOf(id);
    if (!key) {
        return;
    }
    if (*key == QLatin1String(TrayMenu::kShow)) {
        platform::async::spawn(window_->focusDesktopWindow(), "[Tray] show");
    } else if (*key == QLatin1String(TrayMenu::kSettings)) {
        platform::async::spawn(openSettingsModal(), "[Tray] settings");
    } else if (*key == QLatin1String(TrayMenu::kStopRemoteControl)) {
        if (stopRemoteControl_) {
            stopRemoteControl_();
        }
    } else if (*key == QLatin1String(TrayMenu::kQuit)) {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would die with the lambda object at the end of this block,
        // possibly before the coroutine resumes.
        auto quit = [](DesktopTray* tray, platform::async::LifetimeToken alive) -> QCoro::Task<void> {
            QCoro::Task<void> destroyed = tray->destroyTray();
            co_await destroyed;
            if (!alive.gone("[Tray] quit")) {
                tray->quit_(0);
            }
        };
        platform::async::spawn(quit(this, lifetime_.token()), "[Tray] quit");
    }
}

QCoro::Task<void> DesktopTray::openSettingsModal() {
    auto alive = lifetime_.token();
    QCoro::Task<void> focused = window_->focusDesktopWindow();
    co_await focused;
    if (alive.gone("[Tray] settings")) {
        co_return;
    }
    // Looked up after the wait, because the current view may have changed while the window came
    // forward.
    QPointer<QWidget> context = platform::ui::NavigatorKey::root()->currentContext();
    if (context.isNull() || !context->isVisible()) {
        co_return;
    }
    QCoro::Task<void> dialog = SettingsDialog::open(context);
    co_await dialog;
}

void DesktopTray::onWindowEvent(WindowEvent event) {
    if (event == WindowEvent::close) {
        platform::async::spawn(hideOnClose(), "[Tray] close");
    }
}

QCoro::Task<void> DesktopTray::hideOnClose() {
    try {
        auto& manager = window_->windowManager();
        // Without a tray a hidden window could not be brought back.
        QCoro::Task<void> put = tray_.available() ? manager.hide() : manager.minimize();
        co_await put;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[Tray] Failed to hide window on close: ") + error.what());
    }
}

// If DesktopWindow::shared() throws, the static stays uninitialised and the next call tries again.
DesktopTray& DesktopTray::shared() {
    // Lives as long as the process, like the window.
    static auto* tray = new DesktopTray(&DesktopWindow::shared());
    return *tray;
}

QCoro::Task<void> initTray() {
    return DesktopTray::shared().initTray();
}

QCoro::Task<void> destroyTray() {
    return DesktopTray::shared().destroyTray();
}

}  // namespace tandrell::shell
