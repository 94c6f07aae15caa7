/*
 * Plays the agent's part in a call by changing the stored call record and telling subscribers
 * about the change. Placing a call stores it first and then announces it on the conversation
 * through the link; later steps find the record by call id, write the new status into its JSON and
 * publish that status on the call's own channel through the server. An id the store doesn't know
 * makes the hang-up and the accept elsewhere do nothing, while a bare status publication doesn't
 * consult the store.
 */
#include "call_controls.h"

#include "realtime_link.h"
#include "realtime_server.h"

namespace tandrell::testkit {
namespace {}  // namespace

CallControls::CallControls(ApiStore& store, RealtimeLink& link, RealtimeServer& server)
    : store_(store), link_(link), server_(server) {}

QString CallControls::place(int clientId, const PlacedCall& call) {
    // For client 7 and no given id the first result is "call-7-1". The counter is shared by all
    // clients and stays put when the caller brings an id.
    const QString callId =
        call.callId.isEmpty() ? QStringLiteral("call-%1-%2").arg(clientId).arg(++serial_) : call.callId;
    CallRecord& record = store_.addCall(callId, clientId, call.conversationId, call.callerName);
    record.json["caller"] = call.agentId;
    const Account* client = store_.account(clientId);
    const Json eventData{{"state", "incoming"},
                         {"uuid", callId.toStdString()},
                         {"caller_id", std::to_string(call.agentId)},
                         {"caller_id_type", "agent"},
                         {"conversationId", std::to_string(call.conversationId)},
                         {"caller_name", call.callerName.toStdString()},
                         {"isScreenSharing", false},
                         {"clientName", client ? client->name.toStdString() : std::string()},
                         {"callPin", call.pin.toStdString()},
                         {"token", call.token.toStdString()},
                         {"endpoint", call.endpoint.toStdString()},
                         {"origin", "agent"}};
    link_.callEvent(call.conversationId, QStringLiteral("incoming_call"), eventData);
    return callId;
}

int CallControls::publishStatus(const QString& callId, const QString& status, const Json& extra) {
    Json data{{"status", status.toStdString()}, {"callId", callId.toStdString()}};
    // update() overwrites equal keys, so a "status" or "callId" in extra replaces the one set
    // above.
    data.update(extra);
    return server_.publish(channelOf(callId), QByteArray::fromStdString(data.dump()));
}

void CallControls::hangUp(const QString& callId) {
    CallRecord* record = store_.call(callId);
    if (record == nullptr) {
        return;
    }
    // Written before anything is published, so a client that answers the news by asking for the
    // status already reads the final one.
    record->json["callStatus"] = "Hangup";
    record->json["endedAt"] = store_.nowText().toStdString();
    publishStatus(callId, QStringLiteral("Hangup"));
    link_.callEvent(record->conversationId, QStringLiteral("call_ended"),
                    Json{{"callId", callId.toStdString()}});
}

void CallControls::acceptElsewhere(const QString& callId, const QString& deviceId) {
    CallRecord* record = store_.call(callId);
    if (record == nullptr) {
        return;
    }
    record->json["callStatus"] = "Accepted";
    record->json["acceptedByDeviceId"] = deviceId.toStdString();
    publishStatus(callId, QStringLiteral("Accepted"), Json{{"acceptedByDeviceId", deviceId.toStdString()}});
}

}  // namespace tandrell::testkit
