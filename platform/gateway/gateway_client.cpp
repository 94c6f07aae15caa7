#include "platform/gateway/gateway_client.h"

#include "platform/gateway/completion.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/uuid.h"
#include "platform/gateway/wire_trace.h"
#include "platform/json/bounded_json.h"

#include <QNetworkRequest>
#include <QWebSocketHandshakeOptions>

namespace platform::gateway {
namespace {

constexpr const char* kSubprotocol = "janus-protocol";

template <typename Error>
std::exception_ptr errorOf(const QString& text) {
    return std::make_exception_ptr(Error(text));
}

QString limitText(std::chrono::milliseconds limit) {
    return QString("%1 ms").arg(limit.count());
}

}  // namespace

GatewayClient::GatewayClient(GatewayOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    QObject::connect(&socket_, &QWebSocket::connected, this, &GatewayClient::onConnected);
    QObject::connect(&socket_, &QWebSocket::disconnected, this, &GatewayClient::onDisconnected);
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, &GatewayClient::onText);
}

GatewayClient::~GatewayClient() {
    socket_.disconnect(this);
    closing_ = true;
    socket_.abort();
    if (opening_)
        opening_->reject(errorOf<GatewayClosedError>("gateway client destroyed"));
    failAll("gateway client destroyed");
}

bool GatewayClient::isOpen() const {
    return socket_.state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<> GatewayClient::open() {
    if (isOpen())
        co_return;
    if (!opening_) {
        closing_ = false;
        opening_ = std::make_shared<Completion>();
        const auto limit = options_.transactionTimeout;
        opening_->expireAfter(limit, [limit] {
            return errorOf<GatewayTimeoutError>("opening the gateway connection timed out after " +
                                                limitText(limit));
        });
        QWebSocketHandshakeOptions handshake;
        handshake.setSubprotocols({kSubprotocol});
        qCDebug(lcGateway) << "opening"
                           << options_.endpoint.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        socket_.open(QNetworkRequest(options_.endpoint), handshake);
    }
    const auto opening = opening_;
    QPointer<GatewayClient> self(this);
    try {
        co_await Completion::wait(opening);
    } catch (...) {
        if (self && self->opening_ == opening) {
            self->opening_.reset();
            self->socket_.abort();
        }
        throw;
    }
    if (self && self->opening_ == opening)
        self->opening_.reset();
}

QCoro::Task<GatewaySession*> GatewayClient::createSession() {
    // The client may be destroyed while either step waits.
    QPointer<GatewayClient> self(this);
    co_await open();
    if (!self)
        throw GatewayClosedError("the gateway client was destroyed while connecting");
    // (GCC 12 mis-compiles braced JSON inside a co_await expression; build it first.)
    nlohmann::ordered_json create{{"janus", "create"}};
    const auto reply = co_await request(std::move(create), ReplyKind::Success);
    if (!self)
        throw GatewayClosedError("the gateway client was destroyed while creating a session");
    const quint64 id = fields::createdId(reply, "create");
    auto* session = new GatewaySession(this, id);
    sessions_[id] = session;
    co_return session;
}

void GatewayClient::close() {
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
    message["transaction"] = transaction;
    if (!options_.token.isEmpty())
        message["token"] = options_.token.toStdString();

    auto completion = std::make_shared<Completion>();
    const auto limit = options_.transactionTimeout;
    completion->expireAfter(limit, [what, limit] {
        return errorOf<GatewayTimeoutError>("gateway request \"" + what + "\" timed out after " +
                                            limitText(limit));
    });
    pending_[transaction] = {completion, kind};
    qCDebug(lcGatewayWire).noquote() << "->" << traceText(message);
    socket_.sendTextMessage(QString::fromStdString(message.dump()));

    QPointer<GatewayClient> self(this);
    try {
        auto reply = co_await Completion::wait(completion);
        if (self)
            self->forget(transaction);
        co_return reply;
    } catch (...) {
        if (self)
            self->forget(transaction);
        throw;
    }
}

void GatewayClient::forget(const std::string& transaction) {
    pending_.erase(transaction);
}

void GatewayClient::onConnected() {
    if (!opening_)
        return;
    if (socket_.subprotocol() != kSubprotocol) {
        opening_->reject(errorOf<GatewayClosedError>("the gateway did not accept the subprotocol " +
                                                     QString(kSubprotocol)));
        return;
    }
    qCDebug(lcGateway) << "connected";
    opening_->resolve(nullptr);
}

void GatewayClient::onDisconnected() {
    const QString reason = socket_.closeReason().isEmpty() ? socket_.errorString() : socket_.closeReason();
    if (opening_ && !opening_->settled()) {
        opening_->reject(errorOf<GatewayClosedError>("cannot open the gateway connection: " + reason));
        return;
    }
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
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [transaction, entry] : pending) entry.completion->reject(errorOf<GatewayClosedError>(reason));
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
        settle(message);
        route(message);
    } catch (const std::exception& error) {
        qCWarning(lcGateway) << "message from the gateway dropped:" << error.what();
    }
}

void GatewayClient::settle(const nlohmann::ordered_json& message) {
    const auto it = pending_.find(fields::text(message, "transaction").toStdString());
    if (it == pending_.end())
        return;
    const QString kind = fields::text(message, "janus");
    auto& [completion, expected] = it->second;
    if (kind == "ack" && expected != ReplyKind::Ack)
        return;  // the plugin's answer follows as an event
    if (kind == "error") {
        const auto& error = fields::member(message, "error");
        completion->reject(std::make_exception_ptr(
            GatewayRequestError(fields::integer(error, "code"), fields::text(error, "reason"))));
    } else {
        completion->resolve(message);
    }
}

void GatewayClient::route(const nlohmann::ordered_json& message) {
    const QString kind = fields::text(message, "janus");
    if (kind == "ack" || kind == "success" || kind == "error" || kind == "server_info")
        return;
    const auto sessionId = fields::number<quint64>(message, "session_id");
    const auto it = sessionId ? sessions_.find(*sessionId) : sessions_.end();
    if (it == sessions_.end() || !it->second) {
        qCDebug(lcGateway) << "event for no known session:" << kind;
        return;
    }
    it->second->deliver(message);
}

}  // namespace platform::gateway
