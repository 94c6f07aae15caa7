#pragma once

#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/gateway/gateway_options.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::gateway {

class GatewaySession;

// A client of the media gateway over one WebSocket (subprotocol "janus-protocol").
//
// Every request gets a fresh UUIDv4 "transaction" and the token, and waits at most
// options().transactionTimeout for its final reply: "success" for session and handle requests,
// "ack" for keep-alives and trickles, and for plugin messages "ack" then the plugin's "event"
// (or a synchronous "success"). Messages that answer no request are routed to their session and
// from there by "sender" to their handle. Every message in and out goes to the wire trace with
// tokens, pins and secrets redacted.
//
// When the socket is lost, every waiting request fails with GatewayClosedError, every session
// and handle reports closed(), and connectionLost() is emitted; nothing reconnects by itself. When the
// client is destroyed, every waiting request and opening fails with GatewayClosedError at once.
class GatewayClient : public QObject {
    Q_OBJECT

public:
    enum class ReplyKind { Success, Ack, PluginReply };

    explicit GatewayClient(GatewayOptions options, QObject* parent = nullptr);
    ~GatewayClient() override;

    const GatewayOptions& options() const { return options_; }
    bool isOpen() const;

    // Opens the socket; fails with GatewayClosedError or, at the limit, GatewayTimeoutError, and with
    // platform::net::InsecureAddressError before anything is sent to a ws:// endpoint on another machine.
    QCoro::Task<> open();
    // Opens the socket when needed and creates a session. The session belongs to this client.
    QCoro::Task<GatewaySession*> createSession();
    // Closes the socket without sending anything; waiting requests fail.
    void close();

    // One request; "transaction" and "token" are added. Gives the final reply or throws
    // GatewayRequestError / GatewayTimeoutError / GatewayClosedError.
    QCoro::Task<nlohmann::ordered_json> request(nlohmann::ordered_json message, ReplyKind kind);

Q_SIGNALS:
    void connectionLost(const QString& reason);

private:
    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void settle(const nlohmann::ordered_json& message);
    void route(const nlohmann::ordered_json& message);
    void failAll(const QString& reason);
    void forget(const std::string& transaction);

    using Reply = platform::async::Completion<nlohmann::ordered_json>;
    struct Pending {
        Reply completion;
        ReplyKind kind;
        // The request's time limit; owned here, so it goes with the client.
        std::unique_ptr<QTimer> limit;
    };

    GatewayOptions options_;
    QWebSocket socket_;
    std::optional<platform::async::Completion<void>> opening_;
    QTimer openingLimit_;
    bool closing_ = false;
    std::map<std::string, Pending> pending_;
    std::map<quint64, QPointer<GatewaySession>> sessions_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::gateway
