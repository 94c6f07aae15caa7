/*
 * Carries requests from one plugin handle to the gateway and turns the messages for that handle
 * into signals. Public calls wrap a private coroutine in running_, which fails the waiting callers
 * if the handle goes away. Outgoing candidates wait in heldCandidates_ until sendNow() has sent a
 * session description. Once open_ is false, deliver() passes on nothing but a still expected
 * "detached".
 */
#include "platform/gateway/plugin_handle.h"

#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/json_fields.h"
#include "platform/gateway/wire_trace.h"

#include "platform/async/spawn.h"

namespace platform::gateway {

PluginHandle::PluginHandle(GatewaySession* session, quint64 id, QString plugin)
    : QObject(session), session_(session), id_(id), plugin_(std::move(plugin)), running_([] {
          return std::make_exception_ptr(GatewayClosedError("the plugin handle was destroyed"));
      }) {}

nlohmann::ordered_json PluginHandle::request(const char* janus) const {
    return {{"janus", janus}, {"session_id", session_->id()}, {"handle_id", id_}};
}

QCoro::Task<PluginEvent> PluginHandle::send(nlohmann::ordered_json body, std::optional<Jsep> jsep) {
    return running_.track(sendNow(std::move(body), std::move(jsep)), "gateway plugin message");
}

QCoro::Task<PluginEvent> PluginHandle::sendNow(nlohmann::ordered_json body, std::optional<Jsep> jsep) {
    auto message = request("message");
    message["body"] = std::move(body);
    if (jsep)
        message["jsep"] = jsep->toJson();
    // The request is written before its first suspension, so held candidates follow the jsep.
    auto reply = session_->client()->request(std::move(message), GatewayClient::ReplyKind::PluginReply);
    // Only the first description sent on an open socket releases the candidates; if the client is
    // closed they stay held and jsepSent_ stays false.
    if (jsep && !jsepSent_ && session_->client()->isOpen()) {
        jsepSent_ = true;
        // The list is taken out and emptied before anything is started, so the loop does not walk
        // a member that other calls may change. Order is kept: a candidate queued before
        // "completed" is also started before it.
        auto held = std::move(heldCandidates_);
        heldCandidates_.clear();
        for (auto& candidate : held) startTrickle(std::move(candidate));
    }
    // Nothing of the handle is touched after the answer: it may be gone by then.
    const nlohmann::ordered_json answer = co_await reply;
    auto event = parsePluginEvent(answer);
    // A plugin reports its errors inside an ordinary answer, so the request itself has succeeded
    // here and only the data tells.
    if (event.data.contains("error_code"))
        throw PluginError(fields::integer(event.data, "error_code"), fields::text(event.data, "error"));
    co_return event;
}

void PluginHandle::trickle(const TrickleCandidate& candidate) {
    queueTrickle(candidate.toJson());
}

void PluginHandle::trickleCompleted() {
    queueTrickle({{"completed", true}});
}

void PluginHandle::queueTrickle(nlohmann::ordered_json candidate) {
    if (!open_)
        return;
    if (!jsepSent_) {
        heldCandidates_.push_back(std::move(candidate));
        return;
    }
    startTrickle(std::move(candidate));
}

void PluginHandle::startTrickle(nlohmann::ordered_json candidate) {
    // Nobody waits for a trickle, so sendTrickle() catches its own errors and reports them by
    // signal.
    platform::async::spawn(sendTrickle(std::move(candidate)), "gateway trickle");
}

QCoro::Task<> PluginHandle::sendTrickle(nlohmann::ordered_json candidate) {
    auto message = request("trickle");
    message["candidate"] = std::move(candidate);
    // Taken before the wait, because afterwards the handle may no longer exist and the token is
    // the only way to find out before emitting.
    auto alive = lifetime_.token();
    try {
        QCoro::Task<nlohmann::ordered_json> sending =
            session_->client()->request(std::move(message), GatewayClient::ReplyKind::Ack);
        co_await sending;
    } catch (const std::exception& error) {
        qCWarning(lcGateway) << "trickle failed:" << error.what();
        if (!alive.gone("gateway trickle"))
            Q_EMIT trickleFailed(QString::fromUtf8(error.what()));
    }
}

// Leaves the handle open; the gateway's "hangup" message is what makes deliver() emit hungUp.
QCoro::Task<> PluginHandle::hangup() {
    return running_.track(requestNow("hangup"), "gateway hangup");
}

QCoro::Task<> PluginHandle::requestNow(const char* janus) {
    QCoro::Task<nlohmann::ordered_json> asking =
        session_->client()->request(request(janus), GatewayClient::ReplyKind::Success);
    co_await asking;
}

QCoro::Task<> PluginHandle::detach() {
    return running_.track(detachNow(), "gateway detach");
}

QCoro::Task<> PluginHandle::detachNow() {
    auto alive = lifetime_.token();
    detaching_ = true;  // the gateway's "detached" may come just after the answer
    QCoro::Task<> detaching = requestNow("detach");
    co_await detaching;
    // If "detached" came before the answer, deliver() has already closed the handle and dispose()
    // changes nothing. If it comes later, open_ is false by then, but detaching_ still lets it be
    // reported.
    if (!alive.gone("gateway detach"))
        dispose();
}

void PluginHandle::dispose() {
    open_ = false;
    heldCandidates_.clear();
}

void PluginHandle::onClosed(const QString& reason) {
    if (!open_)
        return;
    // The state changes before the signal, so a slot sees a closed handle and a second call
    // returns at the guard above.
    open_ = false;
    heldCandidates_.clear();
    Q_EMIT closed(reason);
}

void PluginHandle::deliver(const nlohmann::ordered_json& message) {
    const QString kind = fields::text(message, "janus");
    if (kind == "detached") {
        // Reported once, also when it follows our own detach's answer, but not after dispose().
        const bool report = (open_ || detaching_) && !detachedReported_;
        open_ = false;
        detaching_ = false;
        detachedReported_ = true;
        if (report)
            Q_EMIT detached();
        return;
    }
    if (!open_)
        return;
    if (kind == "event") {
        Q_EMIT pluginEvent(parsePluginEvent(message));
    } else if (kind == "webrtcup") {
        Q_EMIT webrtcUp();
    } else if (kind == "media") {
        Q_EMIT mediaChanged(parseMediaEvent(message));
    } else if (kind == "slowlink") {
        Q_EMIT slowLink(parseSlowLinkEvent(message));
    } else if (kind == "hangup") {
        Q_EMIT hungUp(parseHangupEvent(message));
    } else if (kind == "trickle") {
        const auto& candidate = fields::member(message, "candidate");
        // The end-of-candidates mark carries no candidate text; without this return it would be
        // logged as unreadable.
        if (fields::flag(candidate, "completed"))
            return;
        if (auto read = TrickleCandidate::fromJson(candidate))
            Q_EMIT remoteCandidate(*read);
        else
            qCWarning(lcGateway) << "unreadable candidate from the gateway, dropped";
    }
}

}  // namespace platform::gateway
