/*
 * Finds or makes one conversation for the client, places its calls there through the server's call
 * double, and reads or writes a call's status directly in the store's JSON record.
 */
#include "testing/calls/call_scenario.h"

namespace tandrell::testkit {

CallScenario::CallScenario(ApiServer& server, int clientId) : server_(server), clientId_(clientId) {}

int CallScenario::conversation() {
    // Zero means not looked up yet. Once found, the id is kept, so later additions to the store do
    // not change it.
    if (conversationId_ == 0) {
        const std::vector<Conversation*> existing = server_.store().conversationsOf(clientId_);
        conversationId_ = existing.empty()
                              ? server_.store().addConversation(QStringLiteral("Support"), {clientId_}, {900})
                              : existing.front()->id;
    }
    return conversationId_;
}

QString CallScenario::place(PlacedCall details) {
    if (details.conversationId == 0) {
        details.conversationId = conversation();
    }
    return server_.calls().place(clientId_, details);
}

void CallScenario::setServerStatus(const QString& callId, const QString& status) {
    // An id the store does not know changes nothing; serverStatus() gives a null string for it.
    if (CallRecord* record = server_.store().call(callId)) {
        record->json["callStatus"] = status.toStdString();
    }
}

QString CallScenario::serverStatus(const QString& callId) {
    CallRecord* record = server_.store().call(callId);
    return record ? QString::fromStdString(record->json.value("callStatus", std::string())) : QString();
}

}  // namespace tandrell::testkit
