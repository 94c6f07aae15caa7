#pragma once

#include "platform/async/lifetime.h"
#include "platform/realtime/backoff.h"
#include "platform/realtime/protocol_fwd.h"
#include "platform/realtime/realtime_options.h"
#include "platform/realtime/state_waiters.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <unordered_map>

class QWebSocket;

namespace platform::realtime {

class RealtimeSubscription;

// One connection to the real-time server: connects with a token, refreshes it when the server
// says it expires, watches the server's pings, reconnects with backoff after a drop and
// resubscribes every subscription that wants to be subscribed. When it is destroyed, those who wait for it
// fail at once with RealtimeClosedError.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected };
    Q_ENUM(State)

    static constexpr const char* kSubprotocol = "centrifuge-protobuf";

    explicit RealtimeClient(ClientOptions options, QObject* parent = nullptr);
    ~RealtimeClient() override;

    State state() const { return state_; }
    QString clientId() const { return clientId_; }
    const ClientOptions& options() const { return options_; }

    // Starts connecting; does nothing while connecting or connected.
    void connectToServer();
    // Closes the connection and stops reconnecting; subscriptions stay and come back on the next connect.
    void disconnectFromServer();
    // The token the next connection opens with, e.g. a fresh one for a client that ended for good.
    void setToken(const QString& token);
    // Completes once connected; fails when the client ends up disconnected or the time runs out.
    // It does not start connecting: call connectToServer first.
    QCoro::Task<> ready(std::chrono::milliseconds timeout = 10s);

    // Throws RealtimeDuplicateSubscriptionError when the channel has one already.
    RealtimeSubscription* newSubscription(const QString& channel, SubscriptionOptions options);
    RealtimeSubscription* subscription(const QString& channel) const { return subscriptions_.value(channel); }
    QMap<QString, RealtimeSubscription*> subscriptions() const { return subscriptions_; }
    // Unsubscribes (waiting for the server's answer while connected) and forgets the subscription.
    QCoro::Task<> removeSubscription(RealtimeSubscription* subscription);

Q_SIGNALS:
    void stateChanged(platform::realtime::RealtimeClient::State state);
    void connecting(int code, const QString& reason);
    void connected(const QString& clientId);
    void disconnected(int code, const QString& reason);
    void errorOccurred(const QString& type, const QString& message);

private:
    friend class RealtimeSubscription;
    // Called with the reply, or with nullptr when none came in time.
    using ReplyHandler = std::function<void(const proto::Reply*)>;
    struct Pending {
        ReplyHandler handler;
        QTimer* timer = nullptr;
    };

    bool isConnected() const { return state_ == State::Connected; }
    void sendCommand(proto::Command& command, ReplyHandler handler);
    void beginBatch();
    void endBatch();
    void writeBytes(const QByteArray& bytes);

    void startTransport();
    QCoro::Task<> fetchTokenThenOpen();
    void openSocket();
    void onSocketOpen();
    void onSocketClosed(int code, const QString& reason);
    void onMessage(const QByteArray& message);
    void onConnectReply(const proto::Reply* reply);
    void handleReply(const proto::Reply& reply);
    void handlePush(const proto::Push& push);
    void onServerPing();
    QCoro::Task<> refreshToken();
    void onRefreshReply(const proto::Reply* reply);

    void closeTransport(int closeCode = 1000, const QString& reason = {});
    void reconnect(int code, const QString& reason);
    void goDisconnected(int code, const QString& reason);
    void setState(State state);

    ClientOptions options_;
    State state_ = State::Disconnected;
    QPointer<QWebSocket> socket_;
    quint64 generation_ = 0;
    quint32 lastCommandId_ = 0;
    QString clientId_;
    QString token_;
    bool refreshRequired_ = false;
    bool sendPong_ = false;
    std::chrono::milliseconds pingWindow_{0};
    Backoff reconnectBackoff_;
    Backoff refreshBackoff_;
    QTimer reconnectTimer_;
    QTimer openTimer_;
    QTimer pingTimer_;
    QTimer refreshTimer_;
    std::unordered_map<quint32, Pending> pending_;
    int batchDepth_ = 0;
    QByteArray batch_;
    QMap<QString, RealtimeSubscription*> subscriptions_;
    StateWaiters stateWaiters_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::realtime
