// The Qt engine with the Linux host's side of the window-manager plugin registered, as the host does it, and
// a host-side handler of the window-chrome channel that records each call.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "printed_lines.h"
#include "root/window/desktop_window.h"
#include "ue/channels.h"

namespace tandrell::shell::testkit {

// How the host's window-chrome handler answers.
enum class ChromeAnswer { success, error, none };

class EngineFixture {
public:
    // Starts the engine once per process; later calls give the same one.
    static EngineFixture& instance();

    QWidget* window() const { return window_; }
    // Frame colours the host was asked for, in order; cleared by takeChromeCalls.
    std::vector<bool> takeChromeCalls();
    void setChromeAnswer(ChromeAnswer answer);

    // A fresh client (replacing the previous one's event handler) over the application's messenger.
    std::unique_ptr<platform::window_manager::WindowManagerClient> makeClient(
        platform::window_manager::WindowManagerClient::Invoke invoke = {});
    // Calls through the application's messenger, except that `method` fails with the error "failed" and
    // `message`, as a host that refuses it would answer.
    static platform::window_manager::WindowManagerClient::Invoke refusing(std::string method,
                                                                          std::string message);
    // Hidden, not minimised, plain title and no icon: as the host created it.
    void resetWindow();

private:
    EngineFixture();

    UeProjectRef project_ = nullptr;
    UeViewControllerRef controller_ = nullptr;
    QWidget* window_ = nullptr;
    // Takes the focus from the window before it is hidden: without a window manager an X display leaves a
    // hidden window's activation behind, and the next activation would go unnoticed.
    std::unique_ptr<QWidget> bystander_;
    std::unique_ptr<ue::BinaryMessenger> host_;
    std::vector<bool> chromeCalls_;
    ChromeAnswer answer_ = ChromeAnswer::success;
};

}  // namespace tandrell::shell::testkit
