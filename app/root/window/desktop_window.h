#pragma once

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "platform/async/lifetime.h"
#include "window_manager/window_manager_client.h"

namespace tandrell::shell {

// The main window: the host's top-level window, reached only through the window-manager client, with its
// frame colours sent over the window-chrome channel.
class DesktopWindow {
public:
    // Whether the operating system's theme setting is dark.
    using SystemBrightness = std::function<bool()>;

    static constexpr QSize kInitialSize{1280, 800};
    static constexpr QSize kMinimumSize{1024, 640};
    // Fully transparent (alpha, red, green and blue 0).
    static constexpr uint32_t kBackground = 0x00000000;
    static constexpr const char* kIconAsset = ":/assets/windows_app_icon.ico";

    DesktopWindow(platform::window_manager::WindowManagerClient* client, SystemBrightness systemIsDark);

    static platform::window_manager::WindowOptions windowOptions();
    // The bytes of the window icon; throws when the asset cannot be read.
    static QByteArray iconBytes();

    // Options, then show, focus, the frame colours of the system's brightness, and the icon.
    QCoro::Task<void> initDesktopWindow();
    // Clears the background (a failure is printed), then sends the frame colours for `isDarkMode`
    // (absent: the system's).
    QCoro::Task<void> syncDesktopWindowBackground(std::optional<bool> isDarkMode);
    // Shows the window, then gives it the focus.
    QCoro::Task<void> focusDesktopWindow();
    QCoro::Task<bool> isWindowFocused();

    platform::window_manager::WindowManagerClient& windowManager() { return *client_; }

    // The process-wide window over the application's messenger.
    static DesktopWindow& shared();

private:
    platform::window_manager::WindowManagerClient* client_;
    SystemBrightness systemIsDark_;
    platform::async::Lifetime lifetime_;
};

QCoro::Task<void> initDesktopWindow();
QCoro::Task<void> syncDesktopWindowBackground(std::optional<bool> isDarkMode);
QCoro::Task<void> focusDesktopWindow();
QCoro::Task<bool> isWindowFocused();

}  // namespace tandrell::shell
