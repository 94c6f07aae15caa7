#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace centrifugal::centrifuge::protocol {
class Command;
class Reply;
}  // namespace centrifugal::centrifuge::protocol

namespace tandrell::testkit {

using namespace std::chrono_literals;

struct RealtimeServerOptions {
    // Announced to clients in the connect result, so whole seconds as the protocol carries them.
    std::chrono::seconds pingInterval = 25s;
    // How long a client may take to answer a ping before it is dropped with "no pong".
    std::chrono::milliseconds pongTimeout = 8s;
    // Grace after a token expires before a connection or subscription that did not refresh is dropped.
    std::chrono::milliseconds expiredCloseDelay = 25s;
};

// One command as the double received it.
struct RecordedCommand {
    QString clientId;
    quint32 id = 0;
    QString method;  // connect, subscribe, unsubscribe, refresh, sub_refresh, ping, pong, publish, unknown
    QString channel;
    QString token;
    bool joinLeave = false;
};

struct RealtimeClientInfo {
    QString user;
    QString client;
    QByteArray connInfo;
    QByteArray chanInfo;
};

// A double of the real-time server: speaks the protobuf protocol over WebSocket on 127.0.0.1,
// checks connect and subscription tokens, pings, pushes publications, joins and leaves, and lets
// tests kick, expire and break things.
class RealtimeServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kErrorUnauthorized = 101;
    static constexpr int kErrorPermissionDenied = 103;
    static constexpr int kErrorAlreadySubscribed = 105;
    static constexpr int kErrorBadRequest = 107;
    static constexpr int kErrorTokenExpired = 109;
    static constexpr int kDisconnectExpired = 3005;
    static constexpr int kDisconnectNoPong = 3012;
    static constexpr int kDisconnectBadRequest = 3501;
    static constexpr int kUnsubscribeExpired = 2501;

    explicit RealtimeServer(RealtimeServerOptions options = {}, QObject* parent = nullptr);
    ~RealtimeServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    // Stops listening and drops every connection without a close frame, like a crash.
    void close();
    quint16 port() const;
    QUrl url() const;

    // Tokens: ttl 0 means the token never expires.
    void addConnectToken(const QString& token, const QString& user, const QByteArray& info = {},
                         std::chrono::seconds ttl = 0s);
    void addSubscriptionToken(const QString& token, const QString& channel, const QByteArray& info = {},
                              std::chrono::seconds ttl = 0s);
    // Every token known so far now reads as expired.
    void expireTokens();
    // Forgets the user's connect tokens and closes the user's connections with `code`: a client that comes
    // back with a token it holds is refused.
    void forgetUser(const QString& user, int code, const QString& reason);

    // Returns the number of subscribers it reached.
    int publish(const QString& channel, const QByteArray& data);
    int join(const QString& channel, const RealtimeClientInfo& info);
    int leave(const QString& channel, const RealtimeClientInfo& info);
    // Server-side unsubscribe of every subscriber of the channel.
    void unsubscribe(const QString& channel, int code, const QString& reason);
    // A disconnect push followed by a close with the same code; every connection, or only clientId's.
    void disconnectAll(int code, const QString& reason, const QString& clientId = {});
    // A close frame with this code and no push.
    void closeAll(int code, const QString& reason, const QString& clientId = {});
    // Raw bytes as one binary message to every connection (for malformed-input tests).
    void sendRaw(const QByteArray& bytes);
    // A silent server sends nothing at all, not even pings or replies, like a dead link.
    void setSilent(bool silent);

    int connectionCount() const;  // connections that completed the connect command
    int acceptedConnections() const { return accepted_; }
    int commandCount(const QString& method) const;
    QList<RecordedCommand> commands() const { return commands_; }
    int subscriberCount(const QString& channel) const;
    // Who is subscribed to the channel now, one entry per connection, as joins announce them.
    QList<RealtimeClientInfo> subscribers(const QString& channel) const;

Q_SIGNALS:
    void clientConnected(const QString& clientId);
    void clientDisconnected(const QString& clientId);
    void commandReceived(const tandrell::testkit::RecordedCommand& command);
    void clientSubscribed(const QString& clientId, const QString& channel);

private:
    struct Token {
        QString user;     // connect tokens
        QString channel;  // subscription tokens
        QByteArray info;
        QDeadlineTimer expiry = QDeadlineTimer(QDeadlineTimer::Forever);
        bool forcedExpired = false;
        bool expired() const { return forcedExpired || expiry.hasExpired(); }
    };
    struct Session;
    struct Subscription;
    using Command = centrifugal::centrifuge::protocol::Command;
    using Reply = centrifugal::centrifuge::protocol::Reply;

    void onNewConnection();
    void onMessage(Session& session, const QByteArray& bytes);
    void dispatch(Session& session, const Command& command);
    void handleConnect(Session& session, const Command& command);
    void handleSubscribe(Session& session, const Command& command);
    void handleUnsubscribe(Session& session, const Command& command);
    void handleRefresh(Session& session, const Command& command);
    void handleSubRefresh(Session& session, const Command& command);
    void onPingTimer(Session& session);
    void onExpiryCheck(Session& session);
    void onSubscriptionExpiryCheck(Session& session, const QString& channel);
    void send(Session& session, const Reply& reply);
    void flush(Session& session);
    void replyError(Session& session, quint32 id, int code, const QString& message);
    int pushJoinLeave(const QString& channel, const RealtimeClientInfo& info, bool join,
                      const Session* except);
    void closeSession(Session& session, int code, const QString& reason, bool withPush);
    void closeMatching(int code, const QString& reason, bool withPush, const QString& clientId,
                       const QString& user = {});
    void forgetSession(QWebSocket* socket);
    std::chrono::seconds ttlOf(const Token& token) const;
    Session* sessionOf(QWebSocket* socket);

    RealtimeServerOptions options_;
    QWebSocketServer* server_;
    std::map<QWebSocket*, std::unique_ptr<Session>> sessions_;
    QHash<QString, Token> connectTokens_;
    QHash<QString, Token> subscriptionTokens_;
    QHash<QString, quint64> offsets_;
    QList<RecordedCommand> commands_;
    int accepted_ = 0;
    bool silent_ = false;
};

}  // namespace tandrell::testkit

Q_DECLARE_METATYPE(tandrell::testkit::RecordedCommand)
