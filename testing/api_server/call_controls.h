#pragma once

#include "api_store.h"

#include <QString>

namespace tandrell::testkit {

class RealtimeLink;
class RealtimeServer;

// What an agent's call looks like when the double places it.
struct PlacedCall {
    QString callId;  // empty: a fresh one
    int conversationId = 0;
    int agentId = 900;
    QString callerName = QStringLiteral("Support Agent");
    QString pin = QStringLiteral("pin-4711");
    QString token = QStringLiteral("gw-token-0815");
    QString endpoint = QStringLiteral("ws://127.0.0.1:8188/janus");
};

// The server's side of calls: placing one ("incoming_call" on the conversation's channel), publications on
// the call's own channel "chat:call:" + id, and the agent's hang-up.
class CallControls {
public:
    CallControls(ApiStore& store, RealtimeLink& link, RealtimeServer& server);

    static QString channelOf(const QString& callId) { return QStringLiteral("chat:call:") + callId; }

    // Stores the call ringing and publishes "incoming_call" with its record; gives the call id.
    QString place(int clientId, const PlacedCall& call);
    // {"status": status, "callId": id} plus `extra` on the call's channel; gives the subscribers reached.
    int publishStatus(const QString& callId, const QString& status, const Json& extra = Json::object());
    // The agent hangs up: "Hangup" stored and published on the call's channel, then "call_ended" on the
    // conversation's channel.
    void hangUp(const QString& callId);
    // Another device of the client takes the call.
    void acceptElsewhere(const QString& callId, const QString& deviceId);

private:
    ApiStore& store_;
    RealtimeLink& link_;
    RealtimeServer& server_;
    int serial_ = 0;
};

}  // namespace tandrell::testkit
