/*
 * Runs a WebSocket server that speaks the protobuf real-time protocol to clients and lets a test
 * push, expire or cut their connections. Each accepted socket gets a Session in sessions_;
 * onMessage decodes its frames, and dispatch records every command before passing it to a handler.
 * Handlers check tokens against the two token tables, so a test must add a token before a client
 * presents it. Answers and pushes go through send, which gathers them in the session's buffer
 * while a batch is handled, and flush then writes them as one message. A connection normally ends
 * in two steps: forgetSession announces the leaves and marks the session closing, then erases it
 * once the socket is disconnected. Nothing is locked, so calls must come from the object's own
 * thread.
 */
#include "realtime_server.h"

#include "client_protocol.pb.h"
#include "platform/realtime/frame_codec.h"

#include <QHostAddress>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tandrell::testkit {

namespace proto = centrifugal::centrifuge::protocol;
using platform::realtime::FrameCodec;
using platform::realtime::FrameError;

namespace {

constexpr const char* kSubprotocol = "centrifuge-protobuf";
constexpr const char* kVersion = "0.0.0-double";
// A peer that never answers our close frame is cut off after this long.
constexpr auto kCloseHandshakeLimit = 2s;

// Names the command by the request field it carries, and looks at the id only when none of the
// listed fields is set. An empty command with id 0 is therefore a pong, while one with id 7 and no
// listed field is unknown, which makes dispatch close the connection.
QString methodOf(const proto::Command& command) {
    if (command.has_connect())
        return QStringLiteral("connect");
    if (command.has_subscribe())
        return QStringLiteral("subscribe");
    if (command.has_unsubscribe())
        return QStringLiteral("unsubscribe");
    if (command.has_refresh())
        return QStringLiteral("refresh");
    if (command.has_sub_refresh())
        return QStringLiteral("sub_refresh");
    if (command.has_ping())
        return QStringLiteral("ping");
    if (command.has_publish())
        return QStringLiteral("publish");
    if (command.id() == 0)
        return QStringLiteral("pong");
    return QStringLiteral("unknown");
}

// Copies out the fields that tests look at; those the command does not carry keep their defaults.
// The clientId comes from the session as it was before the command ran, so the record of a first
// connect has an empty one: handleConnect assigns the id later.
RecordedCommand recordOf(const QString& clientId, const proto::Command& command) {
    RecordedCommand record;
    record.clientId = clientId;
    record.id = command.id();
    record.method = methodOf(command);
    if (command.has_connect()) {
        record.token = QString::fromStdString(command.connect().token());
    } else if (command.has_subscribe()) {
        record.channel = QString::fromStdString(command.subscribe().channel());
        record.token = QString::fromStdString(command.subscribe().token());
        record.joinLeave = command.subscribe().join_leave();
    } else if (command.has_unsubscribe()) {
        record.channel = QString::fromStdString(command.unsubscribe().channel());
    } else if (command.has_refresh()) {
        record.token = QString::fromStdString(command.refresh().token());
    } else if (command.has_sub_refresh()) {
        record.channel = QString::fromStdString(command.sub_refresh().channel());
        record.token = QString::fromStdString(command.sub_refresh().token());
    } else if (command.has_publish()) {
        record.channel = QString::fromStdString(command.publish().channel());
    }
    return record;
}

void fillInfo(proto::ClientInfo* out, const RealtimeClientInfo& info) {
    out->set_user(info.user.toStdString());
    out->set_client(info.client.toStdString());
    out->set_conn_info(info.connInfo.toStdString());
    out->set_chan_info(info.chanInfo.toStdString());
}

}  // namespace

// One channel subscription of one session. Erasing it from the session's map also destroys its
// expiry timer.
struct RealtimeServer::Subscription {
    // The token last accepted for this channel; the expiry check looks it up again in
    // subscriptionTokens_.
    QString token;
    QByteArray chanInfo;
    // Null when the token used to subscribe had no ttl, so check it before use.
    std::unique_ptr<QTimer> expiryTimer;
};

// State of one accepted socket. It lives on the heap behind a unique_ptr because the timer and
// socket callbacks hold its raw address, which has to stay the same while sessions_ changes.
struct RealtimeServer::Session {
    QWebSocket* socket = nullptr;
    // Set once a connect command has been accepted; until then only connect and pong commands are
    // let through.
    bool connected = false;
    // Goes from false to true once and never back. From then on the session is sent nothing
    // through send, its incoming messages are ignored and it is left out of the counts.
    bool closing = false;
    // True while onMessage works through a message; send then appends to out instead of writing to
    // the socket.
    bool batching = false;
    QString clientId;
    QString user;
    // The connect token last accepted, by connect or refresh; onExpiryCheck judges the connection
    // by it.
    QString token;
    QByteArray connInfo;
    QByteArray out;
    std::map<QString, Subscription> subscriptions;
    QTimer pingTimer;
    QTimer pongTimer;
    QTimer expiryTimer;
    // Runs only after closing has begun, and aborts the socket if the peer does not finish the
    // close handshake.
    QTimer closeTimer;

    // Returns copies, so the result stays usable after the subscription is erased. Callers that
    // announce a leave must call this before erasing, since chanInfo is empty for a channel that
    // is not in the map.
    RealtimeClientInfo infoFor(const QString& channel) const {
        auto it = subscriptions.find(channel);
        return RealtimeClientInfo{user, clientId, connInfo,
                                  it == subscriptions.end() ? QByteArray() : it->second.chanInfo};
    }
};

RealtimeServer::RealtimeServer(RealtimeServerOptions options, QObject* parent)
    : QObject(parent),
      options_(options),
      server_(
          new QWebSocketServer(QStringLiteral("realtime-double"), QWebSocketServer::NonSecureMode, this)) {
    // Lets the record travel through queued connections and signal spies, which need the type
    // registered.
    qRegisterMetaType<RecordedCommand>();
    server_->setSupportedSubprotocols({QString::fromLatin1(kSubprotocol)});
    QObject::connect(server_, &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
}

RealtimeServer::~RealtimeServer() {
    for (auto& [socket, session] : sessions_) {
        // Disconnect first: abort emits disconnected synchronously, and its handler would queue
        // work on an object that is being destroyed.
        socket->disconnect(this);
        socket->abort();
    }
    // Destroys the sessions and their timers here; the sockets are children of this object and go
    // with it.
    sessions_.clear();
}

bool RealtimeServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

void RealtimeServer::close() {
    server_->close();
    // Collect the sockets first, because forgetSession erases from sessions_ and would invalidate
    // a loop over the map.
    std::vector<QWebSocket*> sockets;
    for (auto& [socket, session] : sessions_) {
        sockets.push_back(socket);
    }
    for (QWebSocket* socket : sockets) {
        if (Session* session = sessionOf(socket)) {
            // Marking the session as closing by hand makes forgetSession skip the leave pushes and
            // the clientDisconnected signal, so other clients and the test hear nothing from this
            // path.
            session->closing = true;
            socket->disconnect(this);
            socket->abort();
        }
        forgetSession(socket);
    }
}

// Reads 0 while the server is not listening, so a test that wants to reopen on the same port must
// note it before close.
quint16 RealtimeServer::port() const {
    return server_->serverPort();
}

QUrl RealtimeServer::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/connection/websocket").arg(port()));
}

// The ttl runs from this call, not from the moment a client uses the token: one added with 10 s
// and presented 4 s later is announced with 6 s left. Adding a token again replaces its entry,
// which also undoes an earlier expireTokens for it.
void RealtimeServer::addConnectToken(const QString& token, const QString& user, const QByteArray& info,
                                     std::chrono::seconds ttl) {
    Token entry;
    entry.user = user;
    entry.info = info;
    if (ttl > 0s) {
        entry.expiry = QDeadlineTimer(ttl, Qt::PreciseTimer);
    }
    connectTokens_.insert(token, entry);
}

// Ties the token to one channel and to no user, so any connected session may present it. Time to
// live and replacement work as for connect tokens.
void RealtimeServer::addSubscriptionToken(const QString& token, const QString& channel,
                                          const QByteArray& info, std::chrono::seconds ttl) {
    Token entry;
    entry.channel = channel;
    entry.info = info;
    if (ttl > 0s) {
        entry.expiry = QDeadlineTimer(ttl, Qt::PreciseTimer);
    }
    subscriptionTokens_.insert(token, entry);
}

// Only marks the entries; no connection is dropped here. A later connect, subscribe or refresh
// with such a token gets the token expired error, and a running expiry timer finds the mark when
// it fires. Sessions whose token had no ttl have no such timer and stay connected.
void RealtimeServer::expireTokens() {
    for (Token& token : connectTokens_) {
        token.forcedExpired = true;
    }
    for (Token& token : subscriptionTokens_) {
        token.forcedExpired = true;
    }
}

// The tokens go before the connections are closed, so a client that reconnects at once already
// finds its token unknown. Subscription tokens carry no user and are left alone.
void RealtimeServer::forgetUser(const QString& user, int code, const QString& reason) {
    for (auto it = connectTokens_.begin(); it != connectTokens_.end();) {
        it = it->user == user ? connectTokens_.erase(it) : std::next(it);
    }
    closeMatching(code, reason, false, {}, user);
}

int RealtimeServer::publish(const QString& channel, const QByteArray& data) {
    // The offset grows per channel even when nobody is subscribed: the first publication gets 1,
    // and a client that subscribes after two missed ones sees 3 next.
    const quint64 offset = ++offsets_[channel];
    int reached = 0;
    for (auto& [socket, session] : sessions_) {
        if (session->closing || !session->subscriptions.contains(channel)) {
            continue;
        }
        proto::Reply reply;
        auto* push = reply.mutable_push();
        push->set_channel(channel.toStdString());
        push->mutable_pub()->set_data(data.toStdString());
        push->mutable_pub()->set_offset(offset);
        send(*session, reply);
        ++reached;
    }
    return reached;
}

// Announces a join without adding a subscription, so a test can make up a client that has no
// connection here. The null pointer means that no subscriber is left out.
int RealtimeServer::join(const QString& channel, const RealtimeClientInfo& info) {
    return pushJoinLeave(channel, info, true, nullptr);
}

int RealtimeServer::leave(const QString& channel, const RealtimeClientInfo& info) {
    return pushJoinLeave(channel, info, false, nullptr);
}

void RealtimeServer::unsubscribe(const QString& channel, int code, const QString& reason) {
    for (auto& [socket, session] : sessions_) {
        if (session->closing || !session->subscriptions.contains(channel)) {
            continue;
        }
        // Taken before the erase, because chanInfo is stored in the subscription.
        const RealtimeClientInfo info = session->infoFor(channel);
        session->subscriptions.erase(channel);
        proto::Reply reply;
        auto* push = reply.mutable_push();
        push->set_channel(channel.toStdString());
        push->mutable_unsubscribe()->set_code(static_cast<quint32>(code));
        push->mutable_unsubscribe()->set_reason(reason.toStdString());
        send(*session, reply);
        // Sent to those still subscribed at this point in the loop. With A, B and C visited in
        // that order, B and C see A leave, C sees B leave, and C's own leave reaches nobody.
        pushJoinLeave(channel, info, false, session.get());
    }
}

void RealtimeServer::disconnectAll(int code, const QString& reason, const QString& clientId) {
    closeMatching(code, reason, true, clientId);
}

void RealtimeServer::closeAll(int code, const QString& reason, const QString& clientId) {
    closeMatching(code, reason, false, clientId);
}

// An empty clientId or user does not filter; when both are given, both must match.
void RealtimeServer::closeMatching(int code, const QString& reason, bool withPush, const QString& clientId,
                                   const QString& user) {
    // Gathered before closing, because closeSession can erase an entry from sessions_ through
    // forgetSession.
    std::vector<Session*> matching;
    for (auto& [socket, session] : sessions_) {
        if ((clientId.isEmpty() || session->clientId == clientId) &&
            (user.isEmpty() || session->user == user)) {
            matching.push_back(session.get());
        }
    }
    for (Session* session : matching) {
        closeSession(*session, code, reason, withPush);
    }
}

// Goes straight to the socket, past the frame codec and the batch buffer, so the bytes arrive
// exactly as given. Sockets that have not sent a connect command receive them too.
void RealtimeServer::sendRaw(const QByteArray& bytes) {
    for (auto& [socket, session] : sessions_) {
        if (!session->closing) {
            socket->sendBinaryMessage(bytes);
        }
    }
}

// Also affects input: while silent, onMessage drops whole messages before decoding, so their
// commands are not recorded.
void RealtimeServer::setSilent(bool silent) {
    silent_ = silent;
}

int RealtimeServer::connectionCount() const {
    int count = 0;
    for (const auto& [socket, session] : sessions_) {
        count += session->connected && !session->closing ? 1 : 0;
    }
    return count;
}

// Counts over the whole life of the object, as commands_ is never cleared; compare with an earlier
// count to measure one step of a test.
int RealtimeServer::commandCount(const QString& method) const {
    return static_cast<int>(std::count_if(commands_.begin(), commands_.end(),
                                          [&](const RecordedCommand& c) { return c.method == method; }));
}

int RealtimeServer::subscriberCount(const QString& channel) const {
    int count = 0;
    for (const auto& [socket, session] : sessions_) {
        count += !session->closing && session->subscriptions.contains(channel) ? 1 : 0;
    }
    return count;
}

// The order follows the socket addresses that key sessions_, not the order of subscribing, so do
// not compare the list by position.
QList<RealtimeClientInfo> RealtimeServer::subscribers(const QString& channel) const {
    QList<RealtimeClientInfo> out;
    for (const auto& [socket, session] : sessions_) {
        if (!session->closing && session->subscriptions.contains(channel)) {
            out.append(session->infoFor(channel));
        }
    }
    return out;
}

// Builds a session for every waiting socket. Ping and expiry timers are only prepared here;
// handleConnect starts them once a token is accepted.
void RealtimeServer::onNewConnection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        ++accepted_;
        auto session = std::make_unique<Session>();
        Session* s = session.get();
        s->socket = socket;
        // Makes this object the owner instead of the QWebSocketServer; forgetSession or the
        // destructor ends the socket's life.
        socket->setParent(this);
        s->pingTimer.setInterval(options_.pingInterval);
        for (QTimer* timer : {&s->pongTimer, &s->expiryTimer, &s->closeTimer}) {
            timer->setSingleShot(true);
        }
        // Coarse timers may fire early; expiry and ping checks must not.
        for (QTimer* timer : {&s->pingTimer, &s->pongTimer, &s->expiryTimer}) {
            timer->setTimerType(Qt::PreciseTimer);
        }
        // The timers are members of the session, so these callbacks cannot outlive the pointer
        // they capture. The socket's callbacks also capture it, which is why forgetSession
        // disconnects the socket before erasing the session.
        QObject::connect(&s->pingTimer, &QTimer::timeout, this, [this, s] { onPingTimer(*s); });
        QObject::connect(&s->pongTimer, &QTimer::timeout, this,
                         [this, s] { closeSession(*s, kDisconnectNoPong, QStringLiteral("no pong"), true); });
        QObject::connect(&s->expiryTimer, &QTimer::timeout, this, [this, s] { onExpiryCheck(*s); });
        QObject::connect(&s->closeTimer, &QTimer::timeout, socket, &QWebSocket::abort);
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, s](const QByteArray& bytes) { onMessage(*s, bytes); });
        // The protocol is binary here, so a text message counts as a malformed request.
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, s](const QString&) {
            closeSession(*s, kDisconnectBadRequest, QStringLiteral("bad request"), true);
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Queued: the socket may be inside one of its own calls (abort emits synchronously).
            QMetaObject::invokeMethod(
                this, [this, socket] { forgetSession(socket); }, Qt::QueuedConnection);
        });
        sessions_.emplace(socket, std::move(session));
    }
}

// Handles one WebSocket message, which may carry several commands. Their replies leave together in
// one message: a connect and a subscribe sent in one message are answered in one message. If
// decoding fails, none of the commands is dispatched.
void RealtimeServer::onMessage(Session& session, const QByteArray& bytes) {
    if (silent_ || session.closing) {
        return;
    }
    std::vector<proto::Command> commands;
    if (FrameCodec::decode(bytes, commands) != FrameError::None) {
        closeSession(session, kDisconnectBadRequest, QStringLiteral("bad request"), true);
        return;
    }
    session.batching = true;
    for (const proto::Command& command : commands) {
        dispatch(session, command);
        // closeSession has already flushed the buffer, and the remaining commands must not act on
        // a closing session.
        if (session.closing) {
            return;
        }
    }
    session.batching = false;
    flush(session);
}

// Records and signals the command before it is handled, so a slot on commandReceived sees the
// server's state from before the command. The branch order matters: pong and connect are accepted
// on a session that is not connected yet, and any other command there closes it.
void RealtimeServer::dispatch(Session& session, const Command& command) {
    const RecordedCommand record = recordOf(session.clientId, command);
    commands_.append(record);
    Q_EMIT commandReceived(record);
    if (record.method == QLatin1String("pong")) {
        session.pongTimer.stop();
    } else if (command.has_connect()) {
        handleConnect(session, command);
    } else if (!session.connected || record.method == QLatin1String("unknown")) {
        closeSession(session, kDisconnectBadRequest, QStringLiteral("bad request"), true);
    } else if (command.has_subscribe()) {
        handleSubscribe(session, command);
    } else if (command.has_unsubscribe()) {
        handleUnsubscribe(session, command);
    } else if (command.has_refresh()) {
        handleRefresh(session, command);
    } else if (command.has_sub_refresh()) {
        handleSubRefresh(session, command);
    } else if (command.has_ping()) {
        proto::Reply reply;
        reply.set_id(command.id());
        reply.mutable_ping();
        send(session, reply);
    } else {
        // Clients only read: publishing goes through the HTTP API.
        replyError(session, command.id(), kErrorPermissionDenied, QStringLiteral("permission denied"));
    }
}

// A refused token gets only an error reply: the socket stays open and unconnected, so the client
// may try again. A second connect on a connected session closes it.
void RealtimeServer::handleConnect(Session& session, const Command& command) {
    if (session.connected) {
        closeSession(session, kDisconnectBadRequest, QStringLiteral("bad request"), true);
        return;
    }
    const QString token = QString::fromStdString(command.connect().token());
    auto it = connectTokens_.constFind(token);
    if (it == connectTokens_.constEnd()) {
        replyError(session, command.id(), kErrorUnauthorized, QStringLiteral("unauthorized"));
        return;
    }
    if (it->expired()) {
        replyError(session, command.id(), kErrorTokenExpired, QStringLiteral("token expired"));
        return;
    }
    session.connected = true;
    session.clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session.user = it->user;
    session.connInfo = it->info;
    session.token = token;
    proto::Reply reply;
    reply.set_id(command.id());
    auto* result = reply.mutable_connect();
    result->set_client(session.clientId.toStdString());
    result->set_version(kVersion);
    result->set_ping(static_cast<quint32>(options_.pingInterval.count()));
    result->set_pong(true);
    const auto ttl = ttlOf(*it);
    if (ttl > 0s) {
        result->set_expires(true);
        result->set_ttl(static_cast<quint32>(ttl.count()));
        // The client is told the bare ttl but is dropped only after the extra delay, which leaves
        // it time to refresh. With a ttl of 10 s and the default delay of 25 s the check runs
        // after 35 s.
        session.expiryTimer.start(ttl + options_.expiredCloseDelay);
    }
    send(session, reply);
    // An interval of zero turns pings off; a QTimer with interval 0 would fire on every pass of
    // the event loop.
    if (options_.pingInterval > 0s) {
        session.pingTimer.start();
    }
    // The reply is still in the batch buffer at this point, so the client may not have it yet when
    // the signal arrives.
    Q_EMIT clientConnected(session.clientId);
}

// The order of the checks decides which error a client sees: a repeated subscribe is reported
// before its token is looked at, and a token for another channel before its expiry. Nothing is
// stored until all of them pass.
void RealtimeServer::handleSubscribe(Session& session, const Command& command) {
    const QString channel = QString::fromStdString(command.subscribe().channel());
    const QString token = QString::fromStdString(command.subscribe().token());
    if (channel.isEmpty()) {
        replyError(session, command.id(), kErrorBadRequest, QStringLiteral("bad request"));
        return;
    }
    if (session.subscriptions.contains(channel)) {
        replyError(session, command.id(), kErrorAlreadySubscribed, QStringLiteral("already subscribed"));
        return;
    }
    auto it = subscriptionTokens_.constFind(token);
    if (it == subscriptionTokens_.constEnd()) {
        replyError(session, command.id(), kErrorUnauthorized, QStringLiteral("unauthorized"));
        return;
    }
    if (it->channel != channel) {
        replyError(session, command.id(), kErrorPermissionDenied, QStringLiteral("permission denied"));
        return;
    }
    if (it->expired()) {
        replyError(session, command.id(), kErrorTokenExpired, QStringLiteral("token expired"));
        return;
    }
    Subscription& subscription = session.subscriptions[channel];
    subscription.token = token;
    subscription.chanInfo = it->info;
    proto::Reply reply;
    reply.set_id(command.id());
    auto* result = reply.mutable_subscribe();
    const auto ttl = ttlOf(*it);
    if (ttl > 0s) {
        result->set_expires(true);
        result->set_ttl(static_cast<quint32>(ttl.count()));
        subscription.expiryTimer = std::make_unique<QTimer>();
        subscription.expiryTimer->setSingleShot(true);
        subscription.expiryTimer->setTimerType(Qt::PreciseTimer);
        Session* s = &session;
        QObject::connect(subscription.expiryTimer.get(), &QTimer::timeout, this,
                         [this, s, channel] { onSubscriptionExpiryCheck(*s, channel); });
        subscription.expiryTimer->start(ttl + options_.expiredCloseDelay);
    }
    send(session, reply);
    Q_EMIT clientSubscribed(session.clientId, channel);
    // Production sends joins and leaves to every subscriber whatever the request asked for.
    pushJoinLeave(channel, session.infoFor(channel), true, nullptr);
}

// Succeeds even if the session was not subscribed; only a real subscription leads to a leave push
// for the others.
void RealtimeServer::handleUnsubscribe(Session& session, const Command& command) {
    const QString channel = QString::fromStdString(command.unsubscribe().channel());
    const bool was = session.subscriptions.contains(channel);
    const RealtimeClientInfo info = session.infoFor(channel);
    session.subscriptions.erase(channel);
    proto::Reply reply;
    reply.set_id(command.id());
    reply.mutable_unsubscribe();
    send(session, reply);
    if (was) {
        pushJoinLeave(channel, info, false, &session);
    }
}

// Accepts a token only for the user the session connected as. A refused refresh leaves the old
// token and the running expiry timer alone, so the connection is still dropped on time unless a
// later refresh succeeds.
void RealtimeServer::handleRefresh(Session& session, const Command& command) {
    const QString token = QString::fromStdString(command.refresh().token());
    auto it = connectTokens_.constFind(token);
    if (it == connectTokens_.constEnd() || it->user != session.user) {
        replyError(session, command.id(), kErrorUnauthorized, QStringLiteral("unauthorized"));
        return;
    }
    if (it->expired()) {
        replyError(session, command.id(), kErrorTokenExpired, QStringLiteral("token expired"));
        return;
    }
    session.token = token;
    proto::Reply reply;
    reply.set_id(command.id());
    auto* result = reply.mutable_refresh();
    result->set_client(session.clientId.toStdString());
    result->set_version(kVersion);
    const auto ttl = ttlOf(*it);
    // Stopped whatever the new ttl is: a token that never expires must also lift the old deadline.
    session.expiryTimer.stop();
    if (ttl > 0s) {
        result->set_expires(true);
        result->set_ttl(static_cast<quint32>(ttl.count()));
        session.expiryTimer.start(ttl + options_.expiredCloseDelay);
    }
    send(session, reply);
}

// Swaps the token of an existing subscription; chanInfo stays as it was at subscribe. A token for
// another channel is answered with unauthorized here, whereas handleSubscribe answers permission
// denied.
void RealtimeServer::handleSubRefresh(Session& session, const Command& command) {
    const QString channel = QString::fromStdString(command.sub_refresh().channel());
    const QString token = QString::fromStdString(command.sub_refresh().token());
    auto sub = session.subscriptions.find(channel);
    if (sub == session.subscriptions.end()) {
        replyError(session, command.id(), kErrorBadRequest, QStringLiteral("bad request"));
        return;
    }
    auto it = subscriptionTokens_.constFind(token);
    if (it == subscriptionTokens_.constEnd() || it->channel != channel) {
        replyError(session, command.id(), kErrorUnauthorized, QStringLiteral("unauthorized"));
        return;
    }
    if (it->expired()) {
        replyError(session, command.id(), kErrorTokenExpired, QStringLiteral("token expired"));
        return;
    }
    sub->second.token = token;
    proto::Reply reply;
    reply.set_id(command.id());
    auto* result = reply.mutable_sub_refresh();
    const auto ttl = ttlOf(*it);
    if (sub->second.expiryTimer) {
        sub->second.expiryTimer->stop();
    }
    if (ttl > 0s) {
        result->set_expires(true);
        result->set_ttl(static_cast<quint32>(ttl.count()));
        if (sub->second.expiryTimer) {
            sub->second.expiryTimer->start(ttl + options_.expiredCloseDelay);
        }
    }
    send(session, reply);
}

void RealtimeServer::onPingTimer(Session& session) {
    if (silent_ || session.closing) {
        return;
    }
    // An empty reply is the protocol's ping; the client answers with an empty command, which
    // dispatch takes as a pong.
    send(session, proto::Reply());
    // A running timer is not restarted, so the limit counts from the first unanswered ping. With
    // pings every 1 s and a limit of 3 s, restarting each time would keep the timer from ever
    // firing.
    if (!session.pongTimer.isActive()) {
        session.pongTimer.start(options_.pongTimeout);
    }
}

// Looks the token up again when the timer fires, because it may have been removed, marked expired
// or added anew with a later expiry since the timer was set. A later expiry sets the timer again;
// a token that now never expires leaves it stopped.
void RealtimeServer::onExpiryCheck(Session& session) {
    auto it = connectTokens_.constFind(session.token);
    if (it == connectTokens_.constEnd() || it->expired()) {
        closeSession(session, kDisconnectExpired, QStringLiteral("expired"), true);
    } else if (!it->expiry.isForever()) {
        session.expiryTimer.start(ttlOf(*it) + options_.expiredCloseDelay);
    }
}

void RealtimeServer::onSubscriptionExpiryCheck(Session& session, const QString& channel) {
    auto sub = session.subscriptions.find(channel);
    if (sub == session.subscriptions.end()) {
        return;
    }
    auto it = subscriptionTokens_.constFind(sub->second.token);
    // The token was added again with more time, so keep the subscription and wait for the new
    // expiry, if there is one.
    if (it != subscriptionTokens_.constEnd() && !it->expired()) {
        if (!it->expiry.isForever()) {
            sub->second.expiryTimer->start(ttlOf(*it) + options_.expiredCloseDelay);
        }
        return;
    }
    const RealtimeClientInfo info = session.infoFor(channel);
    // Deleting the subscription deletes the timer whose signal we are in.
    sub->second.expiryTimer.release()->deleteLater();
    // Ends only this subscription; the connection and its other channels stay up.
    session.subscriptions.erase(sub);
    proto::Reply reply;
    reply.mutable_push()->set_channel(channel.toStdString());
    reply.mutable_push()->mutable_unsubscribe()->set_code(kUnsubscribeExpired);
    reply.mutable_push()->mutable_unsubscribe()->set_reason("subscription expired");
    send(session, reply);
    pushJoinLeave(channel, info, false, &session);
}

// While a batch runs, pushes from slots or other handlers join the same buffer as the replies,
// which keeps them in order. Replies for a silent or closing session are dropped, not kept for
// later.
void RealtimeServer::send(Session& session, const Reply& reply) {
    if (silent_ || session.closing) {
        return;
    }
    if (session.batching) {
        FrameCodec::append(session.out, reply);
    } else {
        session.socket->sendBinaryMessage(FrameCodec::encode(reply));
    }
}

void RealtimeServer::flush(Session& session) {
    if (!session.out.isEmpty()) {
        // The exchange empties the buffer as it is sent, so no reply goes out twice.
        session.socket->sendBinaryMessage(std::exchange(session.out, {}));
    }
}

void RealtimeServer::replyError(Session& session, quint32 id, int code, const QString& message) {
    proto::Reply reply;
    reply.set_id(id);
    reply.mutable_error()->set_code(static_cast<quint32>(code));
    reply.mutable_error()->set_message(message.toStdString());
    send(session, reply);
}

// Tells the channel's subscribers that info's client came or went, leaving out the session in
// except, if any. It does not touch the subscriptions, so callers update those themselves. Returns
// the number of sessions addressed.
int RealtimeServer::pushJoinLeave(const QString& channel, const RealtimeClientInfo& info, bool join,
                                  const Session* except) {
    int reached = 0;
    for (auto& [socket, session] : sessions_) {
        if (session.get() == except || session->closing || !session->subscriptions.contains(channel)) {
            continue;
        }
        proto::Reply reply;
        auto* push = reply.mutable_push();
        push->set_channel(channel.toStdString());
        fillInfo(join ? push->mutable_join()->mutable_info() : push->mutable_leave()->mutable_info(), info);
        send(*session, reply);
        ++reached;
    }
    return reached;
}

// The order is fixed: the push and the flush must come before forgetSession, which sets closing
// and so makes send drop everything. A second call for the same session does nothing.
void RealtimeServer::closeSession(Session& session, int code, const QString& reason, bool withPush) {
    if (session.closing) {
        return;
    }
    if (withPush) {
        proto::Reply reply;
        reply.mutable_push()->mutable_disconnect()->set_code(static_cast<quint32>(code));
        reply.mutable_push()->mutable_disconnect()->set_reason(reason.toStdString());
        send(session, reply);
    }
    flush(session);
    // Copied out because forgetSession destroys the session at once if the socket is already
    // disconnected.
    QWebSocket* socket = session.socket;
    forgetSession(socket);  // leaves and bookkeeping now; the socket lives until the close completes
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

// Usually runs twice for a close begun here: first with the socket still open, to announce the
// leaves and start the close timer, then from the disconnected handler, to erase the session. When
// the peer drops the link, one call does both. A socket no longer in the map is ignored.
void RealtimeServer::forgetSession(QWebSocket* socket) {
    auto it = sessions_.find(socket);
    if (it == sessions_.end()) {
        return;
    }
    Session& session = *it->second;
    if (!session.closing) {
        session.closing = true;
        session.pingTimer.stop();
        session.pongTimer.stop();
        session.expiryTimer.stop();
        // Emptied before the pushes so that the session no longer counts as a subscriber; the
        // expiry timers go when this local copy does.
        const auto subscriptions = std::exchange(session.subscriptions, {});
        for (const auto& [channel, subscription] : subscriptions) {
            pushJoinLeave(
                channel,
                RealtimeClientInfo{session.user, session.clientId, session.connInfo, subscription.chanInfo},
                false, &session);
        }
        // A socket that never got through connect has not been announced, so its end is not
        // signalled either.
        if (session.connected) {
            Q_EMIT clientDisconnected(session.clientId);
        }
    }
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->disconnect(this);
        socket->deleteLater();
        sessions_.erase(it);
    } else {
        // If the time runs out, the abort triggers disconnected, which brings control back here
        // for the erase.
        session.closeTimer.start(kCloseHandshakeLimit);
    }
}

// Whole seconds left, rounded up: 1500 ms gives 2, and 2000 ms also gives 2. The result is at
// least 1 for a token with an expiry, because callers read 0 as one that never expires. It does
// not look at forcedExpired, so callers check expired() first.
std::chrono::seconds RealtimeServer::ttlOf(const Token& token) const {
    if (token.expiry.isForever()) {
        return 0s;
    }
    const qint64 ms = token.expiry.remainingTime();
    return std::chrono::seconds(std::max<qint64>(1, (ms + 999) / 1000));
}

RealtimeServer::Session* RealtimeServer::sessionOf(QWebSocket* socket) {
    auto it = sessions_.find(socket);
    return it == sessions_.end() ? nullptr : it->second.get();
}

}  // namespace tandrell::testkit
