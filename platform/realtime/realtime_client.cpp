/*
 * Drives one WebSocket connection through the states Disconnected, Connecting and Connected. A
 * connect request leads to startTransport, which fetches a token if needed, opens a socket and
 * sends the connect command; the reply to it makes the client Connected and resubscribes the
 * channels. Faults go through reconnect, which retries with backoff, or goDisconnected, which
 * stops; both first call closeTransport. The shared generation_ counter goes up when a token
 * fetch, a socket or a close begins, so callbacks that captured an older value do nothing. Signals
 * run application slots that can close the connection, so code that goes on after an emit compares
 * generation_ again.
 */
#include "platform/realtime/realtime_client.h"

#include "client_protocol.pb.h"
#include "platform/async/spawn.h"
#include "platform/net/secure_address.h"
#include "platform/realtime/frame_codec.h"
#include "platform/realtime/protobuf_log.h"
#include "platform/realtime/realtime_errors.h"
#include "platform/realtime/realtime_subscription.h"
#include "platform/realtime/token_fetch.h"
#include "platform/realtime/ttl_delay.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace platform::realtime {

// The member initialisers read options_, not the parameter, because the parameter has already been
// moved from. token_ starts as a copy of the configured token and changes later, while
// options_.token keeps the first value.
RealtimeClient::RealtimeClient(ClientOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      token_(options_.token),
      reconnectBackoff_(options_.minReconnectDelay, options_.maxReconnectDelay),
      refreshBackoff_(kMinRefreshRetryDelay, kMaxRefreshRetryDelay) {
    routeProtobufLog();
    // Registration lets these types travel as signal arguments through queued connections, for
    // example to a slot in another thread.
    qRegisterMetaType<Publication>();
    qRegisterMetaType<ClientInfo>();
    // Single shot, because the next delay depends on what happens meanwhile: a backoff step, a new
    // ping or a new expiry time. The code restarts each timer where that is known.
    for (QTimer* timer : {&reconnectTimer_, &openTimer_, &pingTimer_, &refreshTimer_}) {
        timer->setSingleShot(true);
    }
    // A coarse watchdog may fire early and call a healthy link dead.
    pingTimer_.setTimerType(Qt::PreciseTimer);
    // The state is looked at again on firing: reconnect() emits connecting() before it starts this
    // timer, so a slot may have disconnected the client by then.
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Connecting) {
            startTransport();
        }
    });
    // Covers the time from open() to the end of the WebSocket handshake. The connect command sent
    // after that has its own timer in sendCommand.
    QObject::connect(&openTimer_, &QTimer::timeout, this, [this] {
        Q_EMIT errorOccurred(QStringLiteral("timeout"), QStringLiteral("connect timed out"));
        reconnect(codes::kTransportClosed, QStringLiteral("connect timeout"));
    });
    QObject::connect(&pingTimer_, &QTimer::timeout, this,
                     [this] { reconnect(codes::kNoPing, QStringLiteral("no ping")); });
    QObject::connect(&refreshTimer_, &QTimer::timeout, this,
                     [this] { platform::async::spawn(refreshToken(), "real-time token refresh"); });
}

// Waiters are failed first, while the members they may look at still exist. The signals are cut
// before abort(), which could otherwise call back into an object that is being destroyed.
RealtimeClient::~RealtimeClient() {
    stateWaiters_.fail(std::make_exception_ptr(
        RealtimeClosedError(codes::kDisconnectCalled, QStringLiteral("client destroyed"))));
    ++generation_;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void RealtimeClient::connectToServer() {
    if (state_ != State::Disconnected) {
        return;
    }
    // A connect asked for by the application starts again from the shortest delay, whatever an
    // earlier outage had reached.
    reconnectBackoff_.reset();
    // Connecting is entered before the address check, so that a refused address takes the ordinary
    // way out: goDisconnected emits disconnected() and wakes waiters only if the state was not
    // Disconnected already.
    setState(State::Connecting);
    Q_EMIT connecting(codes::kConnectCalled, QStringLiteral("connect called"));
    // The connection token goes on the socket: not in the clear to another machine, and no retry.
    try {
        platform::net::requireSecureWebSocketUrl(options_.url, QStringLiteral("the real-time server"));
    } catch (const platform::net::InsecureAddressError& refused) {
        const QString why = QString::fromStdString(refused.what());
        qWarning("real-time client: %s", qPrintable(why));
        Q_EMIT errorOccurred(QStringLiteral("transport"), why);
        goDisconnected(codes::kInsecureAddress, why);
        return;
    }
    startTransport();
}

void RealtimeClient::disconnectFromServer() {
    if (state_ == State::Disconnected) {
        return;
    }
    goDisconnected(codes::kDisconnectCalled, QStringLiteral("disconnect called"));
}

// Leaves a running connection as it is. Clearing refreshRequired_ makes startTransport use this
// token instead of asking getToken for another; an empty token still leads to a fetch if there is
// a callback.
void RealtimeClient::setToken(const QString& token) {
    token_ = token;
    refreshRequired_ = false;
}

// Waits for one state change after another until the state gives an answer. The deadline is fixed
// before the loop, so a change that settles nothing does not extend the wait: with 10s allowed and
// a change after 4s, 6s remain.
QCoro::Task<> RealtimeClient::ready(std::chrono::milliseconds timeout) {
    auto alive = lifetime_.token();
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        // Must come before the members are read, since the client may have been destroyed while
        // this coroutine was suspended.
        if (alive.gone("real-time ready")) {
            throw RealtimeClosedError(codes::kDisconnectCalled, QStringLiteral("client destroyed"));
        }
        if (state_ == State::Connected) {
            co_return;
        }
        if (state_ == State::Disconnected) {
            throw RealtimeClosedError(codes::kDisconnectCalled, QStringLiteral("client is disconnected"));
        }
        QCoro::Task<> change =
            stateWaiters_.nextChange(deadline, QStringLiteral("timed out waiting for the connection"));
        co_await change;
    }
}

// The client is the QObject parent of the new subscription and so deletes it at the latest in its
// own destruction. The channel is the registry key that handlePush uses to route messages.
RealtimeSubscription* RealtimeClient::newSubscription(const QString& channel, SubscriptionOptions options) {
    if (subscriptions_.contains(channel)) {
        throw RealtimeDuplicateSubscriptionError(channel);
    }
    auto* subscription = new RealtimeSubscription(this, channel, std::move(options));
    subscriptions_.insert(channel, subscription);
    // Deleting a subscription directly must not leave it in the registry.
    QObject::connect(subscription, &QObject::destroyed, this, [this, channel, subscription] {
        // The comparison matters after removeSubscription, which frees the channel at once but
        // deletes the object later. If a new subscription has taken the channel by then, the end
        // of the old one must not remove it.
        if (subscriptions_.value(channel) == subscription) {
            subscriptions_.remove(channel);
        }
    });
    return subscription;
}

QCoro::Task<> RealtimeClient::removeSubscription(RealtimeSubscription* subscription) {
    // Null, a subscription already removed and one that belongs to another client all end here
    // with nothing done.
    if (!subscription || subscriptions_.value(subscription->channel()) != subscription) {
        co_return;
    }
    // Taken out of the registry before the wait, so pushes no longer reach it and the channel can
    // be used for a new subscription straight away.
    subscriptions_.remove(subscription->channel());
    // Worked out before forget(), which sets the subscription to Unsubscribed and would make this
    // false.
    const bool tellServer =
        subscription->state() != RealtimeSubscription::State::Unsubscribed && isConnected();
    const QString channel = subscription->channel();
    subscription->forget();
    subscription->deleteLater();
    if (!tellServer) {
        co_return;
    }
    // The answer or its time-out ends the wait, and so does a drop of the transport; destroying the client
    // fails it.
    platform::async::Completion<void> answered;
    // Needed because closeTransport drops pending handlers without calling them; the state change
    // that follows is what ends this wait after a drop.
    stateWaiters_.add(answered);
    proto::Command command;
    command.mutable_unsubscribe()->set_channel(channel.toStdString());
    // A reply, an error reply and a time-out count the same here: the subscription is gone locally
    // in all three cases.
    sendCommand(command, [answered](const proto::Reply*) mutable { answered.succeed(); });
    QCoro::Task<> waiting = answered.wait();
    co_await waiting;
}

// Gives the command an id, files its handler under that id and writes the frame. The handler runs
// at most once: with the reply from handleReply, with nullptr from the timer, or not at all if
// closeTransport clears pending_ first. Code that must react to a lost connection therefore can't
// rely on its handler.
void RealtimeClient::sendCommand(proto::Command& command, ReplyHandler handler) {
    // Id 0 marks pushes and pings on the way in, so it is skipped when the counter wraps: after
    // 4294967295 comes 1.
    if (++lastCommandId_ == 0) {
        lastCommandId_ = 1;
    }
    const quint32 id = lastCommandId_;
    command.set_id(id);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, this, [this, id] {
        auto it = pending_.find(id);
        if (it == pending_.end()) {
            return;
        }
        // The handler is moved out and the entry erased before the call, because the handler may
        // send commands or close the transport, which changes pending_ and would invalidate the
        // iterator.
        ReplyHandler onTimeout = std::move(it->second.handler);
        it->second.timer->deleteLater();
        pending_.erase(it);
        onTimeout(nullptr);
    });
    // The time runs from here, even while the bytes are held back in a batch.
    timer->start(options_.timeout);
    pending_[id] = Pending{std::move(handler), timer};
    QByteArray bytes;
    FrameCodec::append(bytes, command);
    writeBytes(bytes);
}

// Batches nest: writing resumes when the outermost endBatch brings the depth back to 0. Each
// beginBatch needs its endBatch, or later writes would stay in the buffer.
void RealtimeClient::beginBatch() {
    ++batchDepth_;
}

void RealtimeClient::endBatch() {
    if (--batchDepth_ == 0 && !batch_.isEmpty()) {
        const QByteArray bytes = std::exchange(batch_, {});
        writeBytes(bytes);
    }
}

// Frames joined in a batch go out as one WebSocket message. Without a socket the bytes are
// dropped, and a command among them ends by its time-out or with the next closeTransport.
void RealtimeClient::writeBytes(const QByteArray& bytes) {
    if (batchDepth_ > 0) {
        batch_.append(bytes);
        return;
    }
    if (socket_) {
        socket_->sendBinaryMessage(bytes);
    }
}

// Chooses by token. Empty or expired with a callback: fetch first. Expired without a callback:
// stop. Otherwise open at once, which includes an empty token without a callback, for servers that
// accept one.
void RealtimeClient::startTransport() {
    const bool needToken = (token_.isEmpty() || refreshRequired_) && options_.getToken;
    if (needToken) {
        platform::async::spawn(fetchTokenThenOpen(), "real-time connection token");
    } else if (refreshRequired_) {
        // The token expired and nobody can give a new one.
        goDisconnected(codes::kUnauthorized, QStringLiteral("unauthorized"));
    } else {
        openSocket();
    }
}

QCoro::Task<> RealtimeClient::fetchTokenThenOpen() {
    auto alive = lifetime_.token();
    // Raising the counter makes an earlier fetch that is still running stale, so two fetches can't
    // both open a socket.
    const quint64 generation = ++generation_;
    QCoro::Task<TokenResult> fetching = fetchToken(options_.getToken);
    const TokenResult result = co_await fetching;
    // The lifetime check comes first, since generation_ and state_ can't be read once the client
    // is gone.
    if (alive.gone("real-time connection token") || generation != generation_ ||
        state_ != State::Connecting) {
        co_return;
    }
    switch (result.kind) {
        case TokenResult::Kind::Unauthorized:
            goDisconnected(codes::kUnauthorized, QStringLiteral("unauthorized"));
            break;
        // No socket was opened, so reconnect() isn't needed: the state stays Connecting and the
        // timer leads back to startTransport, which asks for a token again.
        case TokenResult::Kind::Failed:
            Q_EMIT errorOccurred(QStringLiteral("connectToken"), result.error);
            reconnectTimer_.start(reconnectBackoff_.next());
            break;
        case TokenResult::Kind::Token:
            token_ = result.token;
            refreshRequired_ = false;
            openSocket();
            break;
    }
}

// Creates a new socket for each attempt. Its handlers capture the generation set here, so late
// signals from a replaced socket are ignored.
void RealtimeClient::openSocket() {
    const quint64 generation = ++generation_;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket_ = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, generation] {
        if (generation == generation_) {
            onSocketOpen();
        }
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, generation](const QByteArray& m) {
                         if (generation == generation_) {
                             onMessage(m);
                         }
                     });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, generation](const QString&) {
        if (generation == generation_) {
            reconnect(codes::kBadProtocol, QStringLiteral("text message on a binary protocol"));
        }
    });
    // Shared by the disconnected and error signals, since a failed attempt may report either or
    // both. The first one handled raises generation_ through closeTransport, so the second does
    // nothing.
    auto closed = [this, generation, socket] {
        if (generation == generation_) {
            onSocketClosed(socket->closeCode(), socket->closeReason());
        }
    };
    QObject::connect(socket, &QWebSocket::disconnected, this, closed);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [socket, closed](QAbstractSocket::SocketError) {
                         // An error on a socket that isn't down yet is left to the disconnected
                         // signal that follows its closing.
                         if (socket->state() == QAbstractSocket::UnconnectedState) {
                             closed();
                         }
                     });
    // Too big a message closes the socket with "too much data" before it is held in memory whole.
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(options_.maxMessageSize));
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(options_.maxMessageSize));
    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({QString::fromLatin1(kSubprotocol)});
    openTimer_.start(options_.timeout);
    socket->open(QNetworkRequest(options_.url), handshake);
}

// The state stays Connecting here; only a good reply to this command makes it Connected. With the
// default timeout of 10s the handshake and the reply can take up to 10s each.
void RealtimeClient::onSocketOpen() {
    openTimer_.stop();
    proto::Command command;
    auto* request = command.mutable_connect();
    request->set_token(token_.toStdString());
    request->set_name(options_.name.toStdString());
    request->set_version(options_.version.toStdString());
    const quint64 generation = generation_;
    sendCommand(command, [this, generation](const proto::Reply* reply) {
        if (generation == generation_) {
            onConnectReply(reply);
        }
    });
}

// Turns a close code into a retry or an end. For example 3501 is terminal and disconnects, 3005
// reconnects and is passed on as the reason, and 1006 reconnects as kTransportClosed, because
// codes below 3000 belong to the WebSocket layer and not to the application. The size limit is
// tested first, or it would look like an ordinary drop.
void RealtimeClient::onSocketClosed(int code, const QString& reason) {
    if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
        const QString fault = QStringLiteral("message exceeds the size limit");
        Q_EMIT errorOccurred(QStringLiteral("transport"), fault);
        reconnect(codes::kBadProtocol, fault);
        return;
    }
    if (codes::isTerminalDisconnect(code)) {
        goDisconnected(code, reason);
        return;
    }
    if (code >= 3000) {
        reconnect(code, reason);
    } else {
        reconnect(codes::kTransportClosed, QStringLiteral("transport closed"));
    }
}

// Decodes the whole message before acting on it, so a message with a bad frame is rejected without
// handling the replies in front of it.
void RealtimeClient::onMessage(const QByteArray& message) {
    std::vector<proto::Reply> replies;
    const FrameError error =
        FrameCodec::decode(message, replies, options_.maxFrameSize, options_.maxFramesPerMessage);
    if (error != FrameError::None) {
        Q_EMIT errorOccurred(QStringLiteral("transport"), QString::fromLatin1(frameErrorText(error)));
        reconnect(codes::kBadProtocol, QString::fromLatin1(frameErrorText(error)));
        return;
    }
    const quint64 generation = generation_;
    bool pinged = false;
    for (const proto::Reply& reply : replies) {
        if (reply.id() == 0 && !reply.has_push()) {
            pinged = true;  // an empty reply is the server's ping
            continue;
        }
        handleReply(reply);
        if (generation != generation_) {
            return;  // the reply closed the transport; the rest belongs to a dead connection
        }
    }
    // Answered after the replies, so a ping that shares a message with the connect reply finds the
    // client already Connected and isn't ignored.
    if (pinged) {
        onServerPing();  // one pong for a message, however many pings it holds
    }
}

// Settles a connection attempt. No reply, an expired token, a temporary error and a code below 100
// lead to another try; other errors end the client.
void RealtimeClient::onConnectReply(const proto::Reply* reply) {
    if (!reply) {
        Q_EMIT errorOccurred(QStringLiteral("timeout"), QStringLiteral("connect timed out"));
        reconnect(codes::kTransportClosed, QStringLiteral("connect timeout"));
        return;
    }
    if (reply->has_error()) {
        const auto& error = reply->error();
        const int code = static_cast<int>(error.code());
        const QString message = QString::fromStdString(error.message());
        Q_EMIT errorOccurred(QStringLiteral("connect"), message);
        if (code == codes::kErrorTokenExpired) {
            // The next startTransport sees this flag and fetches a new token, or stops with
            // unauthorized if there is no callback.
            refreshRequired_ = true;
            reconnect(codes::kTransportClosed, message);
        } else if (error.temporary() || code < 100) {
            reconnect(code, message);
        } else {
            goDisconnected(code, message);
        }
        return;
    }
    const auto& result = reply->connect();
    clientId_ = QString::fromStdString(result.client());
    reconnectBackoff_.reset();
    sendPong_ = result.pong();
    // An announced interval of 25s with the default allowance of 10s gives a window of 35s. The
    // sum is capped at the delay for the largest ttl. An interval of 0 gives a window of 0, and
    // the watchdog is not started.
    pingWindow_ = result.ping() > 0
                      ? std::min(ttlDelay(result.ping()) + options_.maxServerPingDelay, ttlDelay(~0u))
                      : 0ms;
    if (pingWindow_ > 0ms) {
        pingTimer_.start(pingWindow_);
    }
    if (result.expires()) {
        refreshTimer_.start(ttlDelay(result.ttl()));
    }
    // Slots of stateChanged() and connected() may disconnect or reconnect. The counter is compared
    // after both, so that nothing is announced or subscribed for a connection that has ended.
    const quint64 generation = generation_;
    setState(State::Connected);
    if (generation != generation_) {
        return;
    }
    Q_EMIT connected(clientId_);
    if (generation != generation_) {
        return;
    }
    // The subscribe commands ready at this point leave in one message; a subscription that has to
    // wait for a token sends its own later. One that a slot has just subscribed isn't sent twice,
    // because sendSubscribe returns while a request is in flight.
    beginBatch();
    for (RealtimeSubscription* subscription : subscriptions_) {
        if (subscription->state() == RealtimeSubscription::State::Subscribing) {
            subscription->sendSubscribe();
        }
    }
    endBatch();
}

void RealtimeClient::handleReply(const proto::Reply& reply) {
    if (reply.id() > 0) {
        auto it = pending_.find(reply.id());
        if (it == pending_.end()) {
            return;  // answered after its time-out
        }
        // Moved out and erased before the call for the same reason as on a time-out: the handler
        // may clear or extend pending_.
        ReplyHandler handler = std::move(it->second.handler);
        it->second.timer->deleteLater();
        pending_.erase(it);
        handler(&reply);
        return;
    }
    if (reply.has_push()) {
        handlePush(reply.push());
    }
}

// A disconnect push concerns the whole connection and is handled here; the other kinds go to the
// subscription of their channel. A push for a channel that isn't registered is ignored, as can
// happen just after removeSubscription.
void RealtimeClient::handlePush(const proto::Push& push) {
    if (push.has_disconnect()) {
        const int code = static_cast<int>(push.disconnect().code());
        const QString reason = QString::fromStdString(push.disconnect().reason());
        if (codes::isTerminalDisconnect(code)) {
            goDisconnected(code, reason);
        } else {
            reconnect(code, reason);
        }
        return;
    }
    if (!push.has_pub() && !push.has_join() && !push.has_leave() && !push.has_unsubscribe()) {
        Q_EMIT errorOccurred(QStringLiteral("transport"), QStringLiteral("unknown push"));
        reconnect(codes::kBadProtocol, QStringLiteral("unknown push"));
        return;
    }
    if (RealtimeSubscription* subscription = subscriptions_.value(QString::fromStdString(push.channel()))) {
        subscription->handlePush(push);
    }
}

// Restarts the watchdog, which closes the connection if the next ping doesn't come within
// pingWindow_.
void RealtimeClient::onServerPing() {
    if (state_ != State::Connected) {
        return;
    }
    if (pingWindow_ > 0ms) {
        pingTimer_.start(pingWindow_);
    }
    if (sendPong_) {
        // An empty command is the pong. It bypasses sendCommand, because it must carry no id and
        // gets no reply to wait for.
        writeBytes(FrameCodec::encode(proto::Command()));
    }
}

// Renews the token while the connection stays up. A failed fetch is tried again with its own
// backoff and doesn't disturb the link.
QCoro::Task<> RealtimeClient::refreshToken() {
    if (!options_.getToken || state_ != State::Connected) {
        co_return;
    }
    auto alive = lifetime_.token();
    const quint64 generation = generation_;
    QCoro::Task<TokenResult> fetching = fetchToken(options_.getToken);
    const TokenResult result = co_await fetching;
    // Comparing the generation is enough to know the client is still Connected, since leaving that
    // state goes through closeTransport, which raises it.
    if (alive.gone("real-time token refresh") || generation != generation_) {
        co_return;
    }
    if (result.kind == TokenResult::Kind::Unauthorized) {
        goDisconnected(codes::kUnauthorized, QStringLiteral("unauthorized"));
        co_return;
    }
    if (result.kind == TokenResult::Kind::Failed) {
        Q_EMIT errorOccurred(QStringLiteral("refreshToken"), result.error);
        refreshTimer_.start(refreshBackoff_.next());
        co_return;
    }
    // Kept as well as sent, so that a later reconnect opens with the newer token.
    token_ = result.token;
    proto::Command command;
    command.mutable_refresh()->set_token(token_.toStdString());
    sendCommand(command, [this, generation](const proto::Reply* reply) {
        if (generation == generation_) {
            onRefreshReply(reply);
        }
    });
}

void RealtimeClient::onRefreshReply(const proto::Reply* reply) {
    // A retry goes through refreshToken again and so fetches another token instead of resending
    // this one.
    if (!reply || (reply->has_error() && reply->error().temporary())) {
        refreshTimer_.start(refreshBackoff_.next());
        return;
    }
    if (reply->has_error()) {
        const QString message = QString::fromStdString(reply->error().message());
        Q_EMIT errorOccurred(QStringLiteral("refresh"), message);
        goDisconnected(static_cast<int>(reply->error().code()), message);
        return;
    }
    refreshBackoff_.reset();
    if (reply->refresh().expires()) {
        refreshTimer_.start(ttlDelay(reply->refresh().ttl()));
    }
}

// Ends all work tied to the current connection and can be called without a socket. It leaves
// state_ and reconnectTimer_ to the callers, reconnect and goDisconnected. The counter goes up
// first, so whatever runs during the rest is already stale.
void RealtimeClient::closeTransport(int closeCode, const QString& reason) {
    ++generation_;
    openTimer_.stop();
    pingTimer_.stop();
    refreshTimer_.stop();
    refreshBackoff_.reset();
    for (auto& [id, pending] : pending_) {
        pending.timer->deleteLater();
    }
    pending_.clear();
    // Bytes held for the old connection must not be written to the next one.
    batch_.clear();
    clientId_.clear();
    if (QWebSocket* socket = socket_.data()) {
        socket_ = nullptr;
        // Cut off before closing, so that the close started here isn't taken for a drop. A
        // connected socket finishes its closing handshake and then deletes itself; one in another
        // state is aborted.
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode), reason);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    for (RealtimeSubscription* subscription : subscriptions_) {
        subscription->onTransportLost();
    }
}

// The connecting signal is emitted once per outage: attempts that fail while already Connecting
// stay silent. The backoff isn't reset here, so the delay follows on from earlier failures until a
// connect succeeds.
void RealtimeClient::reconnect(int code, const QString& reason) {
    closeTransport();
    if (state_ == State::Disconnected) {
        return;
    }
    const bool wasConnecting = state_ == State::Connecting;
    setState(State::Connecting);
    if (!wasConnecting) {
        Q_EMIT connecting(code, reason);
    }
    reconnectTimer_.start(reconnectBackoff_.next());
}

// The transport and the retry timer are stopped before the state check. Subscriptions that were
// subscribed remain Subscribing, which is how the next connect finds them.
void RealtimeClient::goDisconnected(int code, const QString& reason) {
    closeTransport();
    reconnectTimer_.stop();
    if (state_ == State::Disconnected) {
        return;
    }
    setState(State::Disconnected);
    Q_EMIT disconnected(code, reason);
}

// The state is stored before waiters and slots learn of the change, so they read the new value. A
// slot may change the state again before this returns, so callers can't assume it still holds.
void RealtimeClient::setState(State state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    stateWaiters_.changed();
    Q_EMIT stateChanged(state);
}

}  // namespace platform::realtime
