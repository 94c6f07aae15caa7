#pragma once

// The call's text room: the agent's remote-control commands arrive as room messages on a data channel
// negotiated with the gateway's text-room plugin. Commands run only while the user's grant for the ongoing
// call stands, only from the agent bound to it, one at a time.

#include "calls/control/command_queue.h"
#include "calls/media/screen_share_control.h"
#include "platform/async/lifetime.h"
#include "platform/rtc/rtc_types.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gateway {
class GatewaySession;
}  // namespace platform::gateway

namespace tandrell::remote_control {
class RemoteControlHandler;
}  // namespace tandrell::remote_control

namespace tandrell::calls {

class MediaHandle;
class RemoteControlGrant;

class TextRoom : public QObject, public ScreenShareTextRoom {
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<>(QString text)>;
    using OngoingCall = std::function<std::optional<std::string>()>;

    // Raw and message lines show at most this many characters.
    static constexpr int kRawLineLimit = 300;
    static constexpr const char* kLabel = "JanusDataChannel";
    static constexpr const char* kProtocol = "janus-protocol";
    static constexpr const char* kDisplay = "Tandrell App";

    TextRoom(remote_control::RemoteControlHandler& handler, RemoteControlGrant& grant,
             OngoingCall ongoingCall, QObject* parent = nullptr);
    ~TextRoom() override;

    // Attaches the text-room plugin, sends "setup" and listens on the data channel that the gateway's offer
    // brings. Never fails: every failure is logged and the share goes on without a room.
    QCoro::Task<void> setupTextRoom(Setup setup) override;
    // Listeners cancelled, the handler's screen size forgotten, the handle disposed. Nothing is sent.
    QCoro::Task<void> disposeTextRoom() override;

    // The data channel's side, for the gateway's channel or a test's double: where joins go, and what the
    // channel reports.
    void listen(std::string callId, std::string pin, Send send);
    void channelStateChanged(platform::rtc::DataChannelState state);
    void channelText(const QString& text);
    void channelBinary();

    // Sends the room join with a fresh user name and transaction. Never fails.
    QCoro::Task<void> joinTextRoom(QString room, QString pin);

    bool active() const { return handle_ != nullptr; }
    const QString& username() const { return username_; }
    const RemoteControlCommandQueue& commands() const { return queue_; }

private:
    QCoro::Task<void> negotiate(std::string callId, std::string pin);
    void onRoomMessage(const QString& from, const std::optional<QString>& text);
    void onCommand(QString from, const QString& text);
    void cancelListeners();
    QCoro::Task<void> runCommand(remote_control::RemoteControlEvent event);
    bool stillAllowed(const QString& from) const;

    remote_control::RemoteControlHandler& handler_;
    RemoteControlGrant& grant_;
    OngoingCall ongoingCall_;
    std::unique_ptr<MediaHandle> handle_;
    std::optional<std::string> callId_;
    std::optional<std::string> pin_;
    Send send_;
    QString username_;
    std::vector<QMetaObject::Connection> subscriptions_;
    RemoteControlCommandQueue queue_;
    platform::async::Lifetime lifetime_;
};

// The text-room trace: console lines "[TextRoom] " + text.
void textRoomLine(std::string_view text);

}  // namespace tandrell::calls
