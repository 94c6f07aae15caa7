#pragma once

#include "api_store.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>

namespace tandrell::testing {

class RealtimeServer;
struct RealtimeClientInfo;

// What joins the API double to the real-time double it runs: the tokens it issues are registered there, with
// the channel information {userId, type, username, channel} a real server puts in them; presence is read from
// a channel's subscribers plus the agents a test marks present; agents join, leave and publish through here.
class RealtimeLink {
public:
    RealtimeLink(ApiStore& store, RealtimeServer& server);

    static QString channelOf(int conversationId);

    // A fresh connection token of the client, known to the real-time double.
    QString issueConnectToken(int clientId);
    // A fresh subscription token, or nothing when the channel is not one of the client's conversations.
    std::optional<QString> issueSubscriptionToken(int clientId, const QString& channel);
    // The presence answer of a channel: connection id to {user, client, conn_info, chan_info}.
    Json presence(const QString& channel);

    // An agent comes or goes: marked present or not, and the channel's subscribers get the join or leave.
    void agentJoins(int conversationId, int agentId);
    void agentLeaves(int conversationId, int agentId);
    // Present in presence answers without any join being pushed.
    void markAgentPresent(int conversationId, int agentId, bool present = true);
    // Raw bytes as one publication; returns the number of subscribers reached.
    int publish(int conversationId, const QByteArray& data);
    // An agent's message: stored, then announced as "message_sent" as the real server does.
    Message& postAgentMessage(int conversationId, int agentId, const QString& content);

private:
    Json clientInfo(int id, const char* type) const;
    RealtimeClientInfo agentConnection(int conversationId, int agentId) const;

    ApiStore& store_;
    RealtimeServer& server_;
    std::map<int, std::set<int>> presentAgents_;  // by conversation
    int serial_ = 0;
};

}  // namespace tandrell::testing
