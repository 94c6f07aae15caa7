#include "testing/calls/call_scenario.h"

#include <QTimer>

namespace tandrell::testkit {

CallScenario::CallScenario(ApiServer& server, int clientId) : server_(server), clientId_(clientId) {}

int CallScenario::conversation() {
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
    if (CallRecord* record = server_.store().call(callId)) {
        record->json["callStatus"] = status.toStdString();
    }
}

QString CallScenario::serverStatus(const QString& callId) {
    CallRecord* record = server_.store().call(callId);
    return record ? QString::fromStdString(record->json.value("callStatus", std::string())) : QString();
}

void CallScenario::playDemoCall(std::chrono::milliseconds hangUpAfter) {
    const QString channel = RealtimeLink::channelOf(conversation());
    QObject::connect(&server_.realtime(), &RealtimeServer::clientSubscribed, &context_,
                     [this, channel, hangUpAfter](const QString&, const QString& subscribed) {
                         if (demoPlaced_ || subscribed != channel) {
                             return;
                         }
                         demoPlaced_ = true;
                         const QString callId = place();
                         QTimer::singleShot(hangUpAfter, &context_, [this, callId] { hangUp(callId); });
                     });
}

}  // namespace tandrell::testkit
