// The application's side of the window-manager channel: typed calls on the host's top-level window and its
// events as a signal. The application never touches the native window itself.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>

#include "ue/channels/method_channel.h"
#include "window_manager/window_event.h"
#include "window_manager/window_port.h"

namespace platform::window_manager {

class WindowManagerClient : public QObject {
    Q_OBJECT
public:
    // Sends a call and awaits the answer; throws for an error answer or a missing handler (the application's
    // own exception kinds pass through unchanged).
    using Invoke = std::function<QCoro::Task<ue::EncodableValue>(
        const ue::MethodChannel& channel, std::string method, std::unique_ptr<ue::EncodableValue> arguments)>;

    // The messenger must outlive the client; window events are handled from construction on.
    WindowManagerClient(ue::BinaryMessenger* messenger, Invoke invoke, QObject* parent = nullptr);
    ~WindowManagerClient() override;

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> setOptions(WindowOptions options);
    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> focus();
    QCoro::Task<void> minimize();
    QCoro::Task<bool> isFocused();
    QCoro::Task<bool> isVisible();
    QCoro::Task<bool> isMinimized();
    QCoro::Task<void> setPreventClose(bool prevent);
    QCoro::Task<void> setBackgroundColor(QColor color);
    QCoro::Task<void> setIcon(QByteArray ico);

    static ue::EncodableValue encodeOptions(const WindowOptions& options);

Q_SIGNALS:
    void windowEvent(platform::window_manager::WindowEvent event);

private:
    QCoro::Task<ue::EncodableValue> call(const char* method, ue::EncodableValue arguments = {});
    QCoro::Task<void> send(const char* method, ue::EncodableValue arguments = {});
    QCoro::Task<bool> query(const char* method);

    ue::MethodChannel channel_;
    Invoke invoke_;
};

}  // namespace platform::window_manager
