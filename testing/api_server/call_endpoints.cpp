// Call and remote-control endpoints.
#include "endpoint_families.h"

namespace tandrell::testkit {

namespace {

// A call of another client gets the same error as an unknown id, so the reply doesn't tell them
// apart. The client id is dereferenced without a check: routes that use this need a call with a
// known client.
CallRecord& callOf(ApiStore& store, const ApiCall& call) {
    CallRecord* record = store.call(call.text("callId"));
    if (record == nullptr || record->clientId != *call.clientId) {
        throw BadInput{QStringLiteral("Unknown call")};
    }
    return *record;
}

// Appends the request's path and detail to the call's reports and leaves its JSON alone. A missing
// or non-string detail is recorded as an empty text, not refused.
ApiReply report(ApiStore& store, const ApiCall& call, const char* detailKey) {
    CallRecord& record = callOf(store, call);
    QString detail;
    if (detailKey != nullptr && call.body.contains(detailKey) && call.body.at(detailKey).is_string()) {
        detail = QString::fromStdString(call.body.at(detailKey).get<std::string>());
    }
    record.reports.emplace_back(call.request.path, detail);
    return ApiReply::data(Json{{"callId", record.callId.toStdString()}});
}

// The handler keeps both pointers, so the store and the key's text must outlive the router; the
// keys passed below are string literals.
void addReport(ApiRouter& router, ApiStore& store, const QString& path, const char* detailKey) {
    auto* s = &store;
    router.add("POST", path, [s, detailKey](const ApiCall& c) { return report(*s, c, detailKey); });
}

}  // namespace

void registerCallEndpoints(ApiRouter& router, ApiStore& store) {
    auto* s = &store;
    router.add("POST", "/getCallStatus",
               [s](const ApiCall& c) { return ApiReply::data(callOf(*s, c).json); });
    router.add("POST", "/acceptCall", [s](const ApiCall& c) {
        CallRecord& record = callOf(*s, c);
        // A record without a status reads as empty and ends in the second refusal. Final states
        // are tested first so that they get their own message; "Accepted" falls through to "it was
        // taken".
        const std::string status = record.json.value("callStatus", std::string());
        if (status == "Hangup" || status == "Rejected" || status == "Finished" || status == "Not Answer") {
            return ApiReply::message(409, QStringLiteral("Call is already in a final state"));
        }
        if (status != "Ringing") {
            return ApiReply::message(409, QStringLiteral("Call cannot be accepted: it was taken"));
        }
        record.json["callStatus"] = "Accepted";
        record.json["acceptedAt"] = s->nowText().toStdString();
        record.json["acceptedByDeviceId"] = c.text("deviceId").toStdString();
        return ApiReply::data(record.json);
    });
    router.add("POST", "/endCall", [s](const ApiCall& c) {
        CallRecord& record = callOf(*s, c);
        // Ends the call from whatever state it is in; a repeated request succeeds again and renews
        // endedAt.
        record.json["callStatus"] = "Hangup";
        record.json["endedAt"] = s->nowText().toStdString();
        return ApiReply::data(record.json);
    });
    router.add("POST", "/updateCallStatus", [s](const ApiCall& c) {
        CallRecord& record = callOf(*s, c);
        // Stored as sent, so writing "Ringing" here makes the call acceptable again for
        // /acceptCall.
        record.json["callStatus"] = c.text("status").toStdString();
        return ApiReply::data(record.json);
    });
    addReport(router, store, QStringLiteral("/acknowledgeCallPush"), "pushAckState");
    addReport(router, store, QStringLiteral("/signalClientReadyForRemoteControl"), nullptr);
    addReport(router, store, QStringLiteral("/remoteControlAccessGranted"), nullptr);
    addReport(router, store, QStringLiteral("/remoteControlEnded"), "reason");
    addReport(router, store, QStringLiteral("/rejectRemoteControl"), "reason");
}

}  // namespace tandrell::testkit
