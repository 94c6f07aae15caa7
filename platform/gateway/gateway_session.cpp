/*
 * Runs one gateway session: it attaches plugin handles, keeps the session alive by timer and
 * passes events to the handle named by their sender. Public operations hand their ...Now()
 * coroutine to running_, and requests go out through the client. A session ends either by
 * dispose(), after destroy(), or by end(), when the socket is lost or the gateway reports a
 * timeout; alive_ makes sure that end() does its work at most once.
 */
#include "platform/gateway/gateway_session.h"

#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/gateway/wire_trace.h"

#include "platform/async/spawn.h"

namespace platform::gateway {

GatewaySession::GatewaySession(GatewayClient* client, quint64 id)
    : QObject(client), client_(client), id_(id), running_([] {
          return std::make_exception_ptr(GatewayClosedError("the gateway session was destroyed"));
      }) {
    // The timer repeats, by default every 50000 ms, and nobody awaits the spawned task, so
    // sendKeepAlive() handles the failures itself.
    QObject::connect(&keepAliveTimer_, &QTimer::timeout, this,
                     [this] { platform::async::spawn(sendKeepAlive(), "gateway keep-alive"); });
    keepAliveTimer_.start(client_->options().keepAliveInterval);
}

QCoro::Task<PluginHandle*> GatewaySession::attach(const QString& plugin) {
    return running_.track(attachNow(plugin), "gateway attach");
}

// Takes the name by value: the coroutine still needs it after the wait, when a caller's reference
// could be dangling.
QCoro::Task<PluginHandle*> GatewaySession::attachNow(QString plugin) {
    auto alive = lifetime_.token();
    nlohmann::ordered_json attach{{"janus", "attach"}, {"plugin", plugin.toStdString()}, {"session_id", id_}};
    QCoro::Task<nlohmann::ordered_json> asking =
        client_->request(std::move(attach), GatewayClient::ReplyKind::Success);
    const auto reply = co_await asking;
    if (alive.gone("gateway attach"))
        throw GatewayClosedError("the session ended while attaching " + plugin);
    const quint64 handleId = fields::createdId(reply, "attach");
    auto* handle = new PluginHandle(this, handleId, plugin);
    // Stored before the handle is returned, so that deliver() can find it for its first events.
    handles_[handleId] = handle;
    co_return handle;
}

QCoro::Task<> GatewaySession::keepAlive() {
    return running_.track(keepAliveNow(), "gateway keep-alive");
}

QCoro::Task<> GatewaySession::keepAliveNow() {
    nlohmann::ordered_json keepalive{{"janus", "keepalive"}, {"session_id", id_}};
    QCoro::Task<nlohmann::ordered_json> asking =
        client_->request(std::move(keepalive), GatewayClient::ReplyKind::Ack);
    co_await asking;
}

QCoro::Task<> GatewaySession::sendKeepAlive() {
    auto alive = lifetime_.token();
    try {
        QCoro::Task<> sending = keepAlive();
        co_await sending;
    } catch (const std::exception& error) {
        // Logging needs no member, so it comes before the lifetime check; the signal does need the
        // session. A failure is only reported here and does not stop the timer.
        qCWarning(lcGateway) << "keep-alive failed:" << error.what();
        if (!alive.gone("gateway keep-alive"))
            Q_EMIT keepAliveFailed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> GatewaySession::destroy() {
    return running_.track(destroyNow(), "gateway destroy session");
}

QCoro::Task<> GatewaySession::destroyNow() {
    auto alive = lifetime_.token();
    // Stopped first, so that no further keep-alive is sent while the gateway is destroying the
    // session.
    keepAliveTimer_.stop();
    std::exception_ptr failure;
    try {
        nlohmann::ordered_json destroy{{"janus", "destroy"}, {"session_id", id_}};
        QCoro::Task<nlohmann::ordered_json> asking =
            client_->request(std::move(destroy), GatewayClient::ReplyKind::Success);
        co_await asking;
    } catch (...) {
        failure = std::current_exception();
    }
    // Local clean-up happens even if the request failed or timed out; the caller gets the failure
    // afterwards.
    if (!alive.gone("gateway destroy session"))
        dispose();
    if (failure)
        std::rethrow_exception(failure);
}

void GatewaySession::dispose() {
    keepAliveTimer_.stop();
    // Cleared before the client closes, so a later end() returns early and closed() is not emitted
    // for a session we ended ourselves.
    alive_ = false;
    for (auto& [id, handle] : handles_) {
        if (handle)
            handle->dispose();
    }
    // Closes the client's socket as well, which fails whatever requests still wait on it.
    client_->close();
}

void GatewaySession::deliver(const nlohmann::ordered_json& message) {
    if (fields::text(message, "janus") == "timeout") {
        qCWarning(lcGateway) << "session" << id_ << "expired at the gateway";
        // The handles and closed() come first, then expired(). If the socket is lost later, end()
        // does nothing more.
        end("session expired at the gateway");
        Q_EMIT expired();
        return;
    }
    const auto sender = fields::number<quint64>(message, "sender");
    // An event without a sender belongs to no handle and is ignored here.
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
    // Cleared before the handles and listeners are told, so a nested call of end() returns at
    // once.
    alive_ = false;
    keepAliveTimer_.stop();
    for (auto& [id, handle] : handles_) {
        if (handle)
            handle->onClosed(reason);
    }
    Q_EMIT closed(reason);
}

}  // namespace platform::gateway
