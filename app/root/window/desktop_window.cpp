/*
 * Drives the main window through a WindowManagerClient: the start sequence, later background
 * updates, and focus. Each step waits for the client's answer, and sequences that use members
 * after a wait take a lifetime token first and stop quietly once the object is gone. The free
 * functions at the end forward to one shared instance, created on first use, which needs the
 * application's messenger to exist.
 */
#include "root/window/desktop_window.h"

#include <QFile>

#include <exception>
#include <string>

#include "core/channels/app_messenger.h"
#include "core/channels/method_call_awaiter.h"
#include "platform/system/console_line.h"
#include "root/startup/system_theme.h"
#include "root/window/window_chrome.h"
#include "shell/i18n/fallback_translations.h"
#include "window_manager/channel_contract.h"

namespace tandrell::shell {

using platform::window_manager::WindowManagerClient;

// Both arguments are used without a check, so the client must not be null and the brightness
// function must not be empty.
DesktopWindow::DesktopWindow(WindowManagerClient* client, SystemBrightness systemIsDark)
    : client_(client), systemIsDark_(std::move(systemIsDark)) {}

platform::window_manager::WindowOptions DesktopWindow::windowOptions() {
    platform::window_manager::WindowOptions options;
    options.width = kInitialSize.width();
    options.height = kInitialSize.height();
    options.minimumWidth = kMinimumSize.width();
    options.minimumHeight = kMinimumSize.height();
    options.center = true;
    // No screen exists yet, so the title comes from the built-in table.
    options.title = FallbackTranslations::translate(QStringLiteral("appName")).toStdString();
    options.backgroundColor = kBackground;
    options.skipTaskbar = false;
    return options;
}

QByteArray DesktopWindow::iconBytes() {
    QFile file(QString::fromLatin1(kIconAsset));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(std::string("Cannot read ") + kIconAsset);
    }
    return file.readAll();
}

QCoro::Task<void> DesktopWindow::initDesktopWindow() {
    auto alive = lifetime_.token();
    QCoro::Task<void> initialized = client_->ensureInitialized();
    co_await initialized;
    if (alive.gone("[DesktopWindow] init")) {
        co_return;
    }
    // Read once, before the window is shown, so the chrome step below uses this value even if the
    // system setting changes during the waits.
    const bool dark = systemIsDark_();
    // Options go before show(), so the window first appears with its final size, position and
    // title instead of jumping to them.
    QCoro::Task<void> options = client_->setOptions(windowOptions());
    co_await options;
    if (alive.gone("[DesktopWindow] init")) {
        co_return;
    }
    QCoro::Task<void> shown = client_->show();
    co_await shown;
    // If the object was destroyed while show() was waiting, focus, chrome and icon are skipped and
    // the task ends normally, without an exception.
    if (alive.gone("[DesktopWindow] init")) {
        co_return;
    }
    QCoro::Task<void> focused = client_->focus();
    co_await focused;
    if (alive.gone("[DesktopWindow] init")) {
        co_return;
    }
    QCoro::Task<void> chrome = syncWindowsNativeChrome(dark);
    co_await chrome;
    if (alive.gone("[DesktopWindow] init")) {
        co_return;
    }
    // The icon comes last: iconBytes() throws when the file can't be opened, and by then the
    // window is already shown and focused. The exception reaches whoever awaits this task.
    QCoro::Task<void> icon = client_->setIcon(iconBytes());
    co_await icon;
}

QCoro::Task<void> DesktopWindow::syncDesktopWindowBackground(std::optional<bool> isDarkMode) {
    auto alive = lifetime_.token();
    // A given value wins over the system, even when it is false: on a dark system, false yields
    // dark = false, and only an empty optional asks systemIsDark_().
    const bool dark = isDarkMode.has_value() ? *isDarkMode : systemIsDark_();
    try {
        // fromRgba() keeps the alpha part of kBackground; constructing a QColor directly from the
        // number would make it opaque.
        QCoro::Task<void> background = client_->setBackgroundColor(QColor::fromRgba(kBackground));
        co_await background;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopWindow] setBackgroundColor failed: ") +
                                    error.what());
    }
    // Reached after success and after a printed failure alike, so a colour that could not be set
    // does not hold back the chrome. A chrome failure is not caught here and goes to the caller.
    if (alive.gone("[DesktopWindow] background")) {
        co_return;
    }
    QCoro::Task<void> chrome = syncWindowsNativeChrome(dark);
    co_await chrome;
}

QCoro::Task<void> DesktopWindow::focusDesktopWindow() {
    auto alive = lifetime_.token();
    // The tray may have hidden the window on close, so it is shown before it is asked to take
    // focus.
    QCoro::Task<void> shown = client_->show();
    co_await shown;
    if (alive.gone("[DesktopWindow] focus")) {
        co_return;
    }
    QCoro::Task<void> focused = client_->focus();
    co_await focused;
}

QCoro::Task<bool> DesktopWindow::isWindowFocused() {
    QCoro::Task<bool> asked = client_->isFocused();
    bool focused = co_await asked;
    co_return focused;
}

DesktopWindow& DesktopWindow::shared() {
    static DesktopWindow* window = nullptr;
    // The pointer is set only after everything has been built, so a call that throws for want of a
    // messenger leaves it null and a later call can succeed.
    if (window == nullptr) {
        ue::BinaryMessenger* messenger = core::appMessenger();
        if (messenger == nullptr) {
            throw core::MissingPluginException(platform::window_manager::kChannel,
                                               platform::window_manager::method::kEnsureInitialized);
        }
        // It lives as long as the process: window events may arrive until the engine stops.
        auto* client = new WindowManagerClient(messenger, &core::invokeMethod);
        // The process's one reading of the system setting, first asked once the first frame is out.
        window = new DesktopWindow(client, [] { return operatingSystemIsDark(); });
    }
    return *window;
}

// Not a coroutine itself: shared() runs during the call, so its exception is thrown right here and
// not from the returned task. A caller's try block must enclose the call as well as the co_await.
QCoro::Task<void> initDesktopWindow() {
    return DesktopWindow::shared().initDesktopWindow();
}

QCoro::Task<void> syncDesktopWindowBackground(std::optional<bool> isDarkMode) {
    return DesktopWindow::shared().syncDesktopWindowBackground(isDarkMode);
}

QCoro::Task<void> focusDesktopWindow() {
    return DesktopWindow::shared().focusDesktopWindow();
}

QCoro::Task<bool> isWindowFocused() {
    return DesktopWindow::shared().isWindowFocused();
}

}  // namespace tandrell::shell
