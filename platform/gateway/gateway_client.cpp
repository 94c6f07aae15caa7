/*
 * Carries requests and events of the gateway over one socket. open() shares a single opening among
 * its callers; request() files a completion in pending_ under its transaction, sends the message
 * and suspends. Each incoming text goes through onText() to settle(), which completes the matching
 * request, and then to route(), which passes events to their session. A timer, a lost socket,
 * close() and the destructor can fail the waiting requests instead. Coroutines take a lifetime
 * token before they suspend and check it before touching members again.
 */
#include "platform/gateway/gateway_client.h"

#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/uuid.h"
#include "platform/gateway/wire_trace.h"
#include "platform/json/bounded_json.h"
#include "platform/net/secure_address.h"

#include <QNetworkRequest>
#include <QWebSocketHandshakeOptions>

namespace platform::gateway {
namespace {

constexpr const char* kSubprotocol = "janus-protocol";

template <typename Error>
std::exception_ptr errorOf(const QString& text) {
    return std::make_exception_ptr(Error(text));
}

// The gateway's own form of a limit in its messages: "300 ms".
QString millisecondsText(std::chrono::milliseconds limit) {
    return QString("%1 ms").arg(limit.count());
}

}  // namespace

GatewayClient::GatewayClient(GatewayOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    openingLimit_.setSingleShot(true);
    // Only fails the completion; the waiting open() does the clean-up when it resumes. With the
    // default limit the text ends in "after 60000 ms".
    QObject::connect(&openingLimit_, &QTimer::timeout, this, [this] {
        if (opening_) {
            opening_->fail(errorOf<GatewayTimeoutError>("opening the gateway connection timed out after " +
                                                        millisecondsText(options_.transactionTimeout)));
        }
    });
    QObject::connect(&socket_, &QWebSocket::connected, this, &GatewayClient::onConnected);
    QObject::connect(&socket_, &QWebSocket::disconnected, this, &GatewayClient::onDisconnected);
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &GatewayClient::onText);
}

GatewayClient::~GatewayClient() {
    // Disconnected first, so that abort() cannot call onDisconnected() on a client that is being
    // destroyed. The waiters are then failed here, since that handler will not do it.
    socket_.disconnect(this);
    closing_ = true;
    socket_.abort();
    if (opening_)
        opening_->fail(errorOf<GatewayClosedError>("gateway client destroyed"));
    failAll("gateway client destroyed");
}

bool GatewayClient::isOpen() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<> GatewayClient::open() {
    if (isOpen())
        co_return;
    // The token goes with every request, and the call's room pins with the plugin messages.
    platform::net::requireSecureWebSocketUrl(options_.endpoint, QStringLiteral("the media gateway"));
    auto alive = lifetime_.token();
    // The first caller starts the socket and the limit; a caller that comes while opening_ is set
    // joins the same attempt, and its wait is bounded by the time left of that limit.
    if (!opening_) {
        closing_ = false;
        opening_.emplace();
        openingLimit_.start(options_.transactionTimeout);
        QWebSocketHandshakeOptions handshake;
        handshake.setSubprotocols({kSubprotocol});
        qCDebug(lcGateway) << "opening"
                           << options_.endpoint.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        socket_.open(QNetworkRequest(options_.endpoint), handshake);
    }
    // A copy that shares its outcome with opening_, so this coroutine can still wait on it after
    // opening_ is reset or the client is gone.
    const platform::async::Completion<void> opening = *opening_;
    std::exception_ptr failure;
    try {
        QCoro::Task<> waiting = opening.wait();
        co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // Destroyed meanwhile: the failure is its closed error; nothing of the client is touched.
    if (!alive.gone("gateway open") && opening_ && *opening_ == opening) {
        // The first waiter to resume clears the attempt. Others of the same attempt then find
        // opening_ empty, or holding a newer attempt that compares unequal, and leave it alone. On
        // failure the socket is aborted, because after a refused subprotocol it is still connected
        // and isOpen() would let the next open() return at once.
        opening_.reset();
        openingLimit_.stop();
        if (failure)
            socket_.abort();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<GatewaySession*> GatewayClient::createSession() {
    // The client may be destroyed while either step waits.
    auto alive = lifetime_.token();
    QCoro::Task<> opening = open();
    co_await opening;
    if (alive.gone("gateway create session"))
        throw GatewayClosedError("the gateway client was destroyed while connecting");
    // (GCC 12 mis-compiles braced JSON inside a co_await expression; build it first.)
    nlohmann::ordered_json create{{"janus", "create"}};
    QCoro::Task<nlohmann::ordered_json> creating = request(std::move(create), ReplyKind::Success);
    const auto reply = co_await creating;
    if (alive.gone("gateway create session"))
        throw GatewayClosedError("the gateway client was destroyed while creating a session");
    const quint64 id = fields::createdId(reply, "create");
    auto* session = new GatewaySession(this, id);
    // Held as a QPointer: the session is a child of this client but may be deleted earlier, and
    // its entry then reads as null.
    sessions_[id] = session;
    co_return session;
}

void GatewayClient::close() {
    // Set before the socket goes down, so onDisconnected() returns before it warns, tells the
    // sessions or emits connectionLost(). The next attempt in open() clears it.
    closing_ = true;
    socket_.close();
    socket_.abort();
    failAll("gateway connection closed");
}

QCoro::Task<nlohmann::ordered_json> GatewayClient::request(nlohmann::ordered_json message, ReplyKind kind) {
    const QString what = fields::text(message, "janus");
    if (!isOpen())
        throw GatewayClosedError("gateway request \"" + what + "\" failed: not connected");
    const std::string transaction = newUuid().toStdString();
    // The key that ties the reply to its entry in pending_; it replaces a transaction the caller
    // may have set.
    message["transaction"] = transaction;
    if (!options_.token.isEmpty())
        message["token"] = options_.token.toStdString();

    Reply completion;
    // Runs from sending to the final reply and is not restarted by an "ack". The handler holds its
    // own copy of the completion and of the texts, so it does not look into pending_.
    auto limit = std::make_unique<QTimer>();
    limit->setSingleShot(true);
    const auto timeout = options_.transactionTimeout;
    QObject::connect(limit.get(), &QTimer::timeout, this, [completion, what, timeout]() mutable {
        completion.fail(errorOf<GatewayTimeoutError>("gateway request \"" + what + "\" timed out after " +
                                                     millisecondsText(timeout)));
    });
    limit->start(timeout);
    // Filed before sending, so that a reply finds its entry. The entry owns the timer, so erasing
    // it also ends the limit.
    pending_[transaction] = {completion, kind, std::move(limit)};
    qCDebug(lcGatewayWire).noquote() << "->" << traceText(message);
    socket_.sendTextMessage(QString::fromStdString(message.dump()));

    auto alive = lifetime_.token();
    std::exception_ptr failure;
    std::optional<nlohmann::ordered_json> reply;
    try {
        QCoro::Task<nlohmann::ordered_json> waiting = completion.wait();
        reply = co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed client failed the request itself (GatewayClosedError); there is nothing to forget then.
    if (!alive.gone("gateway request"))
        forget(transaction);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*reply);
}

// Called by the resumed request, whatever its outcome. Erasing a key that failAll() has already
// taken out does nothing.
void GatewayClient::forget(const std::string& transaction) {
    pending_.erase(transaction);
}

void GatewayClient::onConnected() {
    if (!opening_)
        return;
    // The socket can connect without the subprotocol being agreed; that counts as a failed
    // opening, and the waiting open() aborts the socket.
    if (socket_.subprotocol() != kSubprotocol) {
        opening_->fail(errorOf<GatewayClosedError>("the gateway did not accept the subprotocol " +
                                                   QString(kSubprotocol)));
        return;
    }
    qCDebug(lcGateway) << "connected";
    opening_->succeed();
}

void GatewayClient::onDisconnected() {
    const QString reason = socket_.closeReason().isEmpty() ? socket_.errorString() : socket_.closeReason();
    // A loss during opening concerns only the callers of open(); sessions are not told and
    // connectionLost() is not emitted.
    if (opening_ && !opening_->settled()) {
        opening_->fail(errorOf<GatewayClosedError>("cannot open the gateway connection: " + reason));
        return;
    }
    // Requests fail even when close() caused the loss; the return on closing_ below skips only the
    // reports.
    failAll("gateway connection lost: " + reason);
    if (closing_)
        return;
    qCWarning(lcGateway) << "connection lost:" << reason;
    for (auto& [id, session] : sessions_) {
        if (session)
            session->onConnectionLost(reason);
    }
    Q_EMIT connectionLost(reason);
}

void GatewayClient::failAll(const QString& reason) {
    // Taken out of the member first, so that anything the failures set off finds pending_ empty
    // and cannot disturb this loop. The timers end with the local map.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [transaction, entry] : pending) entry.completion.fail(errorOf<GatewayClosedError>(reason));
}

// Runs inside the socket's signal: nothing may leave it, whatever the message holds.
void GatewayClient::onText(const QString& text) {
    nlohmann::ordered_json message;
    try {
        message = platform::json::parse(text.toStdString());
    } catch (const platform::json::ParseError& error) {
        qCWarning(lcGateway) << "unreadable message from the gateway, dropped:" << error.what();
        return;
    }
    if (!message.is_object()) {
        qCWarning(lcGateway) << "message from the gateway that is not an object, dropped";
        return;
    }
    qCDebug(lcGatewayWire).noquote() << "<-" << traceText(message);
    try {
        // Settled before routing; if settle() throws, the message is not routed either.
        settle(message);
        route(message);
    } catch (const std::exception& error) {
        qCWarning(lcGateway) << "message from the gateway dropped:" << error.what();
    }
}

void GatewayClient::settle(const nlohmann::ordered_json& message) {
    // A reply that comes after its request timed out finds no entry once forget() has run, and
    // settles nothing.
    const auto it = pending_.find(fields::text(message, "transaction").toStdString());
    if (it == pending_.end())
        return;
    const QString kind = fields::text(message, "janus");
    // For a PluginReply request "ack" leaves the entry waiting and the later "event" completes it;
    // for an Ack request "ack" itself completes it.
    auto& [completion, expected, limit] = it->second;
    if (kind == "ack" && expected != ReplyKind::Ack)
        return;  // the plugin's answer follows as an event
    if (kind == "error") {
        const auto& error = fields::member(message, "error");
        completion.fail(std::make_exception_ptr(
            GatewayRequestError(fields::integer(error, "code"), fields::text(error, "reason"))));
    } else {
        completion.succeed(message);
    }
}

void GatewayClient::route(const nlohmann::ordered_json& message) {
    const QString kind = fields::text(message, "janus");
    // These kinds end at settle(). An "event" that answered a request is not filtered out, so its
    // session gets it too.
    if (kind == "ack" || kind == "success" || kind == "error" || kind == "server_info")
        return;
    const auto sessionId = fields::number<quint64>(message, "session_id");
    // A missing session_id is treated like an unknown one: the event is dropped with a debug line.
    const auto it = sessionId ? sessions_.find(*sessionId) : sessions_.end();
    if (it == sessions_.end() || !it->second) {
        qCDebug(lcGateway) << "event for no known session:" << kind;
        return;
    }
    it->second->deliver(message);
}

}  // namespace platform::gateway
