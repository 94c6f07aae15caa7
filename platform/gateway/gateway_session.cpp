#include "platform/gateway/gateway_session.h"

#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/gateway/wire_trace.h"

namespace platform::gateway {

GatewaySession::GatewaySession(GatewayClient* client, quint64 id)
    : QObject(client), client_(client), id_(id) {
    QObject::connect(&keepAliveTimer_, &QTimer::timeout, this, [this] { sendKeepAlive(); });
    keepAliveTimer_.start(client_->options().keepAliveInterval);
}

QCoro::Task<PluginHandle*> GatewaySession::attach(const QString& plugin) {
    nlohmann::ordered_json attach{{"janus", "attach"}, {"plugin", plugin.toStdString()}, {"session_id", id_}};
    QPointer<GatewaySession> self(this);
    const auto reply = co_await client_->request(std::move(attach), GatewayClient::ReplyKind::Success);
    if (!self)
        throw GatewayClosedError("the session ended while attaching " + plugin);
    const quint64 handleId = fields::createdId(reply, "attach");
    auto* handle = new PluginHandle(this, handleId, plugin);
    handles_[handleId] = handle;
    co_return handle;
}

QCoro::Task<> GatewaySession::keepAlive() {
    nlohmann::ordered_json keepalive{{"janus", "keepalive"}, {"session_id", id_}};
    co_await client_->request(std::move(keepalive), GatewayClient::ReplyKind::Ack);
}

QCoro::Task<> GatewaySession::sendKeepAlive() {
    QPointer<GatewaySession> self(this);
    try {
        co_await keepAlive();
    } catch (const std::exception& error) {
        qCWarning(lcGateway) << "keep-alive failed:" << error.what();
        if (self)
            Q_EMIT self->keepAliveFailed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> GatewaySession::destroy() {
    QPointer<GatewaySession> self(this);
    keepAliveTimer_.stop();
    try {
        nlohmann::ordered_json destroy{{"janus", "destroy"}, {"session_id", id_}};
        co_await client_->request(std::move(destroy), GatewayClient::ReplyKind::Success);
    } catch (...) {
        if (self)
            self->dispose();
        throw;
    }
    if (self)
        self->dispose();
}

void GatewaySession::dispose() {
    keepAliveTimer_.stop();
    alive_ = false;
    for (auto& [id, handle] : handles_) {
        if (handle)
            handle->dispose();
    }
    client_->close();
}

void GatewaySession::deliver(const nlohmann::ordered_json& message) {
    if (fields::text(message, "janus") == "timeout") {
        qCWarning(lcGateway) << "session" << id_ << "expired at the gateway";
        end("session expired at the gateway");
        Q_EMIT expired();
        return;
    }
    const auto sender = fields::number<quint64>(message, "sender");
    if (!sender)
        return;
    const auto it = handles_.find(*sender);
    if (it == handles_.end() || !it->second) {
        qCDebug(lcGateway) << "event for no known handle, dropped";
        return;
    }
    it->second->deliver(message);
}

void GatewaySession::onConnectionLost(const QString& reason) {
    end(reason);
}

void GatewaySession::end(const QString& reason) {
    if (!alive_)
        return;
    alive_ = false;
    keepAliveTimer_.stop();
    for (auto& [id, handle] : handles_) {
        if (handle)
            handle->onClosed(reason);
    }
    Q_EMIT closed(reason);
}

}  // namespace platform::gateway
