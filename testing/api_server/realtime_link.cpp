/*
 * Turns what clients and agents do into changes of the store and publications on the real-time
 * double. An agent's message, edit, deletion or reading changes the store first and is then
 * wrapped by announce and sent by publish, so whoever reacts to the event finds the new state. A
 * client's send enters through echoSend, which announces it at once, queues it for
 * releaseHeldEchoes or stays silent, depending on sendEcho. Presence joins the double's live
 * subscribers with presentAgents_, whose agents have no connection of their own. Both kinds of
 * token draw on serial_, so a number is not used twice by one link.
 */
#include "realtime_link.h"

#include "realtime_server.h"

#include <algorithm>
#include <cstring>

namespace tandrell::testkit {

namespace {

QByteArray bytesOf(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// Gives 0 for whatever is not "chat:" and a number: "chat:12" gives 12, while "chat:call:x" leaves
// "call:x", which does not convert. Callers use that 0 as an ordinary id in their lookups.
int conversationIdOf(const QString& channel) {
    if (!channel.startsWith(QLatin1String("chat:"))) {
        return 0;
    }
    bool ok = false;
    const int id = channel.mid(5).toInt(&ok);
    return ok ? id : 0;
}

}  // namespace

RealtimeLink::RealtimeLink(ApiStore& store, RealtimeServer& server) : store_(store), server_(server) {}

QString RealtimeLink::channelOf(int conversationId) {
    return QStringLiteral("chat:%1").arg(conversationId);
}

Json RealtimeLink::clientInfo(int id, const char* type) const {
    // Compared as a string_view because comparing two char pointers would compare addresses, not
    // text.
    const char* fallback = std::string_view(type) == "agent" ? "agent " : "client ";
    return Json{{"userId", id}, {"type", type}, {"username", store_.nameOf(id, fallback).toStdString()}};
}

QString RealtimeLink::issueConnectToken(int clientId) {
    // The serial is raised before use, so the first token of a new link, for client 7, is
    // "rt-connect-7-1". It is registered before it is returned, so the client can connect with it
    // at once.
    const QString token = QStringLiteral("rt-connect-%1-%2").arg(clientId).arg(++serial_);
    server_.addConnectToken(token, QString::number(clientId), bytesOf(clientInfo(clientId, "client")));
    return token;
}

void RealtimeLink::revokeSession(int clientId) {
    store_.revokeTokens(clientId);
    // The user text must be formed as issueConnectToken forms it, or the double would not find the
    // connections. The API tokens go first, so a client that comes back as soon as it is closed
    // already finds them revoked.
    server_.forgetUser(QString::number(clientId), 3000, QStringLiteral("session revoked"));
}

bool RealtimeLink::mayListen(int clientId, const QString& channel) {
    // Call channels must be tested first: they also begin with "chat:", and conversationIdOf would
    // turn them into 0. An unknown call or conversation is refused like one that belongs to
    // another client.
    if (channel.startsWith(QLatin1String(kCallChannelPrefix))) {
        const CallRecord* call = store_.call(channel.mid(int(std::strlen(kCallChannelPrefix))));
        return call != nullptr && call->clientId == clientId;
    }
    const Conversation* conversation = store_.conversation(conversationIdOf(channel));
    return conversation != nullptr &&
           std::find(conversation->clientIds.begin(), conversation->clientIds.end(), clientId) !=
               conversation->clientIds.end();
}

std::optional<QString> RealtimeLink::issueSubscriptionToken(int clientId, const QString& channel) {
    if (!mayListen(clientId, channel)) {
        return std::nullopt;
    }
    const QString token = QStringLiteral("rt-sub:%1-%2-%3").arg(channel).arg(clientId).arg(++serial_);
    // Unlike the information of a connection token, that of a subscription token also names the
    // channel.
    Json info = clientInfo(clientId, "client");
    info["channel"] = channel.toStdString();
    server_.addSubscriptionToken(token, channel, bytesOf(info));
    return token;
}

Json RealtimeLink::presence(const QString& channel) {
    Json out = Json::object();
    const std::string name = channel.toStdString();
    for (const RealtimeClientInfo& subscriber : server_.subscribers(channel)) {
        // Parsing does not throw here. Bytes that are not JSON give a discarded value, which is
        // not an object, so the answer then carries an empty object.
        Json connInfo = Json::parse(subscriber.connInfo.constData(), nullptr, false);
        out[subscriber.client.toStdString()] =
            Json{{"user", subscriber.user.toStdString()},
                 {"client", subscriber.client.toStdString()},
                 {"conn_info", connInfo.is_object() ? connInfo : Json::object()},
                 {"chan_info", {{"channel", name}}}};
    }
    // The lookup with [] adds an empty set for a conversation not seen before, which is why this
    // method cannot be const. A channel that is no conversation reads the set under 0.
    for (int agentId : presentAgents_[conversationIdOf(channel)]) {
        // Must stay the same text as in agentConnection, so that a pushed join and a presence
        // answer speak of the same connection.
        const std::string client = "agent-conn-" + std::to_string(agentId);
        out[client] = Json{{"user", "agent-" + std::to_string(agentId)},
                           {"client", client},
                           {"conn_info", clientInfo(agentId, "agent")},
                           {"chan_info", {{"channel", name}}}};
    }
    return out;
}

void RealtimeLink::markAgentPresent(int conversationId, int agentId, bool present) {
    // Both branches may be repeated: a second insert adds nothing, and erasing an absent agent
    // does nothing.
    if (present) {
        presentAgents_[conversationId].insert(agentId);
    } else {
        presentAgents_[conversationId].erase(agentId);
    }
}

RealtimeClientInfo RealtimeLink::agentConnection(int conversationId, int agentId) const {
    Json chanInfo = clientInfo(agentId, "agent");
    chanInfo["channel"] = channelOf(conversationId).toStdString();
    return RealtimeClientInfo{QStringLiteral("agent-%1").arg(agentId),
                              QStringLiteral("agent-conn-%1").arg(agentId),
                              bytesOf(clientInfo(agentId, "agent")), bytesOf(chanInfo)};
}

void RealtimeLink::agentJoins(int conversationId, int agentId) {
    // Marked before the join is pushed, so a subscriber that asks for presence on receiving it
    // already finds the agent. agentLeaves keeps the same order.
    markAgentPresent(conversationId, agentId, true);
    server_.join(channelOf(conversationId), agentConnection(conversationId, agentId));
}

void RealtimeLink::agentLeaves(int conversationId, int agentId) {
    markAgentPresent(conversationId, agentId, false);
    server_.leave(channelOf(conversationId), agentConnection(conversationId, agentId));
}

int RealtimeLink::publish(int conversationId, const QByteArray& data) {
    return server_.publish(channelOf(conversationId), data);
}

Message& RealtimeLink::postAgentMessage(int conversationId, int agentId, const QString& content) {
    Message& message = store_.addMessage(
        conversationId, Json{{"content", content.toStdString()},
                             {"createdAt", store_.nowText().toStdString()},
                             {"isRead", false},
                             {"isDelivered", true},
                             {"senderAgentId", agentId},
                             {"senderUserName", store_.nameOf(agentId, "agent ").toStdString()},
                             {"messageType", "text"}});
    // Counted before the announcement, so a client that reloads the conversation on the event sees
    // the higher count.
    if (Conversation* conversation = store_.conversation(conversationId)) {
        for (int clientId : conversation->clientIds) {
            ++conversation->unreadBy[clientId];
        }
    }
    announce(conversationId, "message_sent", message.json);
    return message;
}

void RealtimeLink::announce(int conversationId, const char* event, const Json& eventData) {
    publish(conversationId, bytesOf(Json{{"event", event}, {"eventData", eventData}}));
}

void RealtimeLink::agentEdits(int messageId, const QString& content, std::optional<QString> caption) {
    Message* message = store_.message(messageId);
    // An unknown message is ignored, and nothing is announced.
    if (message == nullptr) {
        return;
    }
    message->json["content"] = content.toStdString();
    message->json["isEdited"] = true;
    message->json["editedAt"] = store_.nowText().toStdString();
    Json data{{"messageId", messageId},
              {"conversationId", message->conversationId},
              {"content", content.toStdString()},
              {"editedBy", "agent"},
              {"mentions", Json::array()}};
    // Without a caption the stored one stays as it is and the event has no such key; a given
    // caption goes into both.
    if (caption) {
        message->json["caption"] = caption->toStdString();
        data["caption"] = caption->toStdString();
    }
    announce(message->conversationId, "message_edited", data);
}

void RealtimeLink::agentDeletes(int messageId) {
    Message* message = store_.message(messageId);
    if (message == nullptr) {
        return;
    }
    // Set before the last message is looked up, so that lookup already sees the deletion. When it
    // finds none, the event carries a JSON null.
    message->deleted = true;
    const Message* last = store_.lastMessageOf(message->conversationId);
    Json data{{"messageId", messageId},
              {"conversationId", message->conversationId},
              {"deletedBy", "agent"},
              {"lastMessage", last == nullptr ? Json() : last->json}};
    announce(message->conversationId, "message_deleted", data);
}

void RealtimeLink::agentReads(int conversationId, int agentId) {
    Json statuses = Json::array();
    for (Message* message : store_.messagesOf(conversationId)) {
        // A message without senderAgentId counts as the client's; agents' messages are skipped.
        // Messages read earlier are reported again, and the event goes out even when the list of
        // statuses is empty.
        if (!message->json.contains("senderAgentId")) {
            message->json["isRead"] = true;
            statuses.push_back(Json{{"messageId", message->id},
                                    {"isRead", true},
                                    {"isDelivered", true},
                                    {"recipientAgentId", agentId},
                                    {"readAt", store_.nowText().toStdString()},
                                    {"deliveredAt", store_.nowText().toStdString()}});
        }
    }
    announce(conversationId, "message_read",
             Json{{"conversationId", conversationId},
                  {"agentId", agentId},
                  {"readBy", "agent"},
                  {"messagesStatus", statuses}});
}

void RealtimeLink::agentTypes(int conversationId, int agentId, bool isTyping) {
    announce(conversationId, "typing",
             Json{{"conversationId", conversationId},
                  {"agentId", agentId},
                  {"agentName", store_.nameOf(agentId, "agent ").toStdString()},
                  {"type", "agent"},
                  {"isTyping", isTyping}});
}

void RealtimeLink::callEvent(int conversationId, const QString& event, const Json& eventData) {
    // Stores nothing, unlike the agent actions above.
    publish(conversationId, bytesOf(Json{{"event", event.toStdString()}, {"eventData", eventData}}));
}

void RealtimeLink::announceSend(const Message& message, const QString& tempId) {
    const Conversation* conversation = store_.conversation(message.conversationId);
    // Delivered to the conversation's agents as it is announced, and kept so: a thread loaded again shows
    // what the announcement showed.
    if (conversation != nullptr && !conversation->agentIds.empty()) {
        // The message passed in is const, so the flag is written through a fresh lookup by id.
        if (Message* stored = store_.message(message.id))
            stored->json["isDelivered"] = true;
    }
    // A copy, so messageId, tempId and messagesStatus go into the event without entering the
    // stored message.
    Json data = message.json;
    data["messageId"] = message.id;
    data["tempId"] = tempId.toStdString();
    Json statuses = Json::array();
    // One status for each agent of the conversation; with no agents the list is empty but still
    // sent.
    if (conversation != nullptr) {
        for (int agentId : conversation->agentIds) {
            statuses.push_back(Json{{"messageId", message.id},
                                    {"isRead", false},
                                    {"isDelivered", true},
                                    {"recipientAgentId", agentId},
                                    {"deliveredAt", store_.nowText().toStdString()}});
        }
    }
    data["messagesStatus"] = statuses;
    announce(message.conversationId, "message_sent", data);
}

bool RealtimeLink::echoSend(const Message& message, const QString& tempId) {
    switch (sendEcho) {
        case SendEcho::beforeReply:
            announceSend(message, tempId);
            return false;
        case SendEcho::held:
            // Only the ids are kept, so the later announcement shows the message as it is at
            // release, including changes made in between.
            heldEchoes_.emplace_back(message.id, tempId);
            return false;
        case SendEcho::none:
            return false;
        case SendEcho::failAfterStoring:
            announceSend(message, tempId);
            // The one case that asks the caller for a failed answer, although the message is
            // stored and announced.
            return true;
    }
    return false;
}

void RealtimeLink::releaseHeldEchoes() {
    // The list is emptied before the first announcement, so an echo queued meanwhile waits for the
    // next release and cannot disturb this loop. Messages no longer found are dropped.
    for (const auto& [messageId, tempId] : std::exchange(heldEchoes_, {})) {
        if (const Message* message = store_.message(messageId)) {
            announceSend(*message, tempId);
        }
    }
}

void RealtimeLink::announceReactions(const Message& message) {
    announce(message.conversationId, "message_reaction_updated",
             Json{{"messageId", message.id},
                  {"conversationId", message.conversationId},
                  {"reactionsMap", message.json.value("reactionsMap", Json::object())}});
}

int RealtimeLink::publishOnCall(const QString& callId, const Json& data) {
    // Uses the prefix that mayListen checks, so the call id alone links the publication to its
    // subscribers.
    return server_.publish(QLatin1String(kCallChannelPrefix) + callId, bytesOf(data));
}

}  // namespace tandrell::testkit
