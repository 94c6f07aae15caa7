#pragma once

#include "api_store.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tandrell::testkit {

class RealtimeServer;
struct RealtimeClientInfo;

// What joins the API double to the real-time double it runs: the tokens it issues are registered there, with
// the channel information {userId, type, username, channel} a real server puts in them; presence is read from
// a channel's subscribers plus the agents a test marks present; agents join, leave and publish through here.
class RealtimeLink {
public:
    RealtimeLink(ApiStore& store, RealtimeServer& server);

    static QString channelOf(int conversationId);
    // A call's own channel is this + the call's id; only the call's client may subscribe it.
    static constexpr const char* kCallChannelPrefix = "chat:call:";

    // A fresh connection token of the client, known to the real-time double.
    QString issueConnectToken(int clientId);
    // The server revokes the client's session: its API tokens and connect tokens are forgotten and its
    // real-time connections closed with a code that lets a client come back (and be refused).
    void revokeSession(int clientId);
    // A fresh subscription token, or nothing when the channel is neither one of the client's conversations
    // nor one of its calls.
    std::optional<QString> issueSubscriptionToken(int clientId, const QString& channel);
    // The presence answer of a channel: connection id to {user, client, conn_info, chan_info}.
    Json presence(const QString& channel);

    // An agent comes or goes: marked present or not, and the channel's subscribers get the join or leave.
    void agentJoins(int conversationId, int agentId);
    void agentLeaves(int conversationId, int agentId);
    // Present in presence answers without any join being pushed.
    void markAgentPresent(int conversationId, int agentId, bool present = true);
    // A status publication on a call's own channel; returns the number of subscribers reached.
    int publishOnCall(const QString& callId, const Json& data);
    // Raw bytes as one publication; returns the number of subscribers reached.
    int publish(int conversationId, const QByteArray& data);
    // An agent's message: stored, then announced as "message_sent" as the real server does.
    Message& postAgentMessage(int conversationId, int agentId, const QString& content);
    // An agent edits or deletes a message, reads the conversation or types; each stored where the server
    // stores it and announced on the conversation's channel.
    void agentEdits(int messageId, const QString& content, std::optional<QString> caption = {});
    void agentDeletes(int messageId);
    void agentReads(int conversationId, int agentId);
    void agentTypes(int conversationId, int agentId, bool isTyping);
    // A call event of the account ("incoming_call", "call_ended", "end_duplicate") on a conversation's
    // channel.
    void callEvent(int conversationId, const QString& event, const Json& eventData);

    // How the server announces the client's own send.
    enum class SendEcho {
        beforeReply,      // stored, announced, then answered
        held,             // stored and answered; announced on releaseHeldEchoes
        none,             // stored and answered, never announced
        failAfterStoring  // stored and announced, then answered with 500
    };
    SendEcho sendEcho = SendEcho::beforeReply;
    // The "message_sent" of a client's send, with "tempId" and the recipients' statuses.
    void announceSend(const Message& message, const QString& tempId);
    void releaseHeldEchoes();
    // Announces a client's stored send as `sendEcho` says; true when its answer must be a failure.
    bool echoSend(const Message& message, const QString& tempId);
    // A reaction's new map, announced as "message_reaction_updated".
    void announceReactions(const Message& message);

private:
    bool mayListen(int clientId, const QString& channel);
    Json clientInfo(int id, const char* type) const;
    RealtimeClientInfo agentConnection(int conversationId, int agentId) const;

    ApiStore& store_;
    RealtimeServer& server_;
    void announce(int conversationId, const char* event, const Json& eventData);

    std::map<int, std::set<int>> presentAgents_;       // by conversation
    std::vector<std::pair<int, QString>> heldEchoes_;  // message id, temporary id
    int serial_ = 0;
};

}  // namespace tandrell::testkit
