// Conversation and message endpoints.
#include "endpoint_families.h"
#include "realtime_link.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace tandrell::testkit {

namespace {

// Starting from an explicit array makes an empty list come out as [] and not as null.
Json intList(const std::vector<int>& ids) {
    Json out = Json::array();
    for (int id : ids) {
        out.push_back(id);
    }
    return out;
}

// Keeps the order of the ids. An id without an account still gets its entry, with a null picture,
// so the result has as many entries as there are participants.
Json participants(ApiStore& store, const std::vector<int>& ids, const char* prefix) {
    Json out = Json::array();
    for (int id : ids) {
        const Account* account = store.account(id);
        out.push_back(Json{{"id", id},
                           {"name", store.nameOf(id, prefix).toStdString()},
                           {"profilePicture", account ? account->profilePicture : Json()}});
    }
    return out;
}

// JSON object keys are text, hence to_string: the list {7} gives {"7": {"name": "participant 7",
// "unreadCount": 0}}. The counts here are fixed at 0; the asking client's real count is the
// separate "unreadCount" that chatJson adds.
Json unreadMap(const std::vector<int>& ids) {
    Json out = Json::object();
    for (int id : ids) {
        out[std::to_string(id)] = Json{{"name", "participant " + std::to_string(id)}, {"unreadCount", 0}};
    }
    return out;
}

// Each id gets a key, with null where no picture is known, so a reader can tell "no picture" from
// "not a participant". Without the second argument all values are null.
Json pictureMap(const std::vector<int>& ids, const std::map<int, Json>& pictures = {}) {
    Json out = Json::object();
    for (int id : ids) {
        const auto picture = pictures.find(id);
        out[std::to_string(id)] = picture == pictures.end() ? Json() : picture->second;
    }
    return out;
}

// As the server pages them: the newest last message first; those without a message after, as they were added.
std::vector<Conversation*> newestFirst(ApiStore& store, std::vector<Conversation*> conversations) {
    // The times are worked out once per conversation before sorting, so the comparison doesn't
    // have to look up and parse the last message over and over.
    std::vector<std::pair<qint64, Conversation*>> timed;
    timed.reserve(conversations.size());
    for (Conversation* conversation : conversations) {
        const Message* last = store.lastMessageOf(conversation->id);
        const QString at = last == nullptr
                               ? QString()
                               : QString::fromStdString(last->json.value("createdAt", std::string()));
        const QDateTime time = QDateTime::fromString(at, Qt::ISODateWithMs);
        // Without a last message the text is empty and doesn't parse. That case and a malformed
        // createdAt both get the smallest possible time, which puts them at the end of a
        // descending sort.
        timed.emplace_back(time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                           conversation);
    }
    // The stable sort is what keeps conversations with equal times, including the ones without a
    // time, in the order they came in. A plain sort could shuffle them between requests and so
    // move entries from one page to another.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < timed.size(); ++i) {
        conversations[i] = timed[i].second;
    }
    return conversations;
}

// The conversation as one client sees it: unread count, pin and mute are looked up under clientId,
// so two clients of a group can get different answers. The rest is the same for everyone in it.
Json chatJson(ApiStore& store, const Conversation& conversation, int clientId) {
    const Message* last = store.lastMessageOf(conversation.id);
    // Uses find because the conversation is const here and operator[] would have to insert. A
    // client with no entry counts as not pinned and not muted.
    auto flag = [clientId](const std::map<int, bool>& flags) {
        auto it = flags.find(clientId);
        return it != flags.end() && it->second;
    };
    const auto unread = conversation.unreadBy.find(clientId);
    return Json{{"id", conversation.id},
                {"name", conversation.name.toStdString()},
                {"profilePicture", conversation.profilePicture},
                {"clientsUnreadMessageCountMap", unreadMap(conversation.clientIds)},
                {"agentsUnreadMessageCountMap", unreadMap(conversation.agentIds)},
                {"agentsProfilePictureMap", pictureMap(conversation.agentIds, conversation.agentPictures)},
                {"clientsProfilePictureMap", pictureMap(conversation.clientIds)},
                {"createdAt", conversation.createdAt.toStdString()},
                {"isGroup", conversation.isGroup},
                {"unreadCount", unread == conversation.unreadBy.end() ? 0 : unread->second},
                {"lastMessage", last == nullptr ? Json() : last->json},
                {"clientFcmTokens", Json::array()},
                {"clientParticipants", intList(conversation.clientIds)},
                {"userParticipants", intList(conversation.agentIds)},
                {"clientParticipantsInfo", participants(store, conversation.clientIds, "client ")},
                {"userParticipantsInfo", participants(store, conversation.agentIds, "agent ")},
                {"isPinned", flag(conversation.pinnedBy)},
                {"isMuted", flag(conversation.mutedBy)}};
}

// The gate for the routes that name a conversation: it must exist and list the calling client
// among its clients. Both failures throw the same BadInput, so handlers can use the returned
// reference without further checks.
Conversation& conversationOf(ApiStore& store, const ApiCall& call, std::int64_t id) {
    Conversation* conversation = store.conversation(static_cast<int>(id));
    if (conversation == nullptr || std::find(conversation->clientIds.begin(), conversation->clientIds.end(),
                                             *call.clientId) == conversation->clientIds.end()) {
        throw BadInput{QStringLiteral("Unknown conversation")};
    }
    return *conversation;
}

Message& messageOf(ApiStore& store, const ApiCall& call, std::int64_t id) {
    Message* message = store.message(static_cast<int>(id));
    if (message == nullptr) {
        throw BadInput{QStringLiteral("Unknown message")};
    }
    // Called for its check alone: it throws unless the client belongs to the message's
    // conversation. A message id from someone else's conversation is thereby refused with "Unknown
    // conversation".
    conversationOf(store, call, message->conversationId);
    return *message;
}

// Takes the positions from offset up to, but not including, offset + limit, cut at the end of the
// list. With 50 messages, offset 40 and limit 20 this gives positions 40 to 49; offset 50 or limit
// 0 gives an empty array.
Json page(const std::vector<Message*>& messages, std::int64_t offset, std::int64_t limit) {
    Json out = Json::array();
    for (std::int64_t i = offset; i < static_cast<std::int64_t>(messages.size()) && i < offset + limit; ++i) {
        out.push_back(messages[static_cast<std::size_t>(i)]->json);
    }
    return out;
}

// The base of a message the client sends now: neither read nor delivered yet. The caller adds what
// depends on the request, such as media, caption and reply fields.
Json clientMessage(ApiStore& store, int clientId, const QString& content, const std::string& type) {
    const Account* account = store.account(clientId);
    return Json{{"content", content.toStdString()},
                {"createdAt", store.nowText().toStdString()},
                {"isRead", false},
                {"isDelivered", false},
                {"senderClientId", clientId},
                {"senderClientName", account ? account->name.toStdString() : std::string()},
                {"messageType", type}};
}

// The slash is part of the comparison, so just the whole main type counts: "image/png" gives
// "image", while "application/pdf" or an empty type gives "document".
std::string attachmentType(const QString& contentType) {
    for (const char* kind : {"image", "video", "audio"}) {
        if (contentType.startsWith(QLatin1String(kind) + QLatin1Char('/'))) {
            return kind;
        }
    }
    return "document";
}

// An uploaded file kept and served like a real server's, at an address of its own: two uploads of one name
// stay apart.
Json storeAttachment(ApiStore& store, const ApiCall& call, const ReceivedPart& part) {
    // Characters other than ASCII letters, digits, dot, hyphen and underscore become underscores,
    // so the name fits into a URL path: "my file (1).png" turns into "my_file__1_.png". The JSON
    // below still carries the name as uploaded. The part must have a file name, which sendMessage
    // checks before calling.
    QString safeName = *part.fileName;
    for (QChar& c : safeName) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    }
    const QString path = QStringLiteral("/files/chat-%1-%2").arg(++store.chatUploads).arg(safeName);
    // Bytes and content type are kept in two maps under the same path, so an entry in one needs
    // its partner in the other.
    store.files[path] = part.bytes;
    store.fileTypes[path] = part.contentType.toUtf8();
    const std::string url = call.absoluteAddress(path).toStdString();
    return Json{{"name", part.fileName->toStdString()},
                {"size", static_cast<double>(part.bytes.size())},
                {"type", attachmentType(part.contentType)},
                {"fileUrl", url},
                {"url", url},
                {"mimeType", part.contentType.toStdString()},
                {"uploadName", part.fileName->toStdString()}};
}

// What a reply carries of the message it answers, when that message is in the conversation.
void quote(ApiStore& store, int conversationId, int quotedId, Json& reply) {
    const Message* quoted = store.message(quotedId);
    if (quoted == nullptr || quoted->conversationId != conversationId)
        return;
    // Pairs of reply field and source field. A field the quoted message lacks is skipped, not set
    // to null, so quoting an agent's message brings the agent's id and leaves out the client's.
    const std::pair<const char*, const char*> fields[] = {
        {"replyToSenderUserName", "senderUserName"}, {"replyToSenderClientName", "senderClientName"},
        {"replyToMessageContent", "content"},        {"replyToMessageType", "messageType"},
        {"replyToSenderAgentId", "senderAgentId"},   {"replyToSenderClientId", "senderClientId"}};
    for (const auto& [to, from] : fields) {
        if (quoted->json.contains(from))
            reply[to] = quoted->json[from];
    }
}

// Checks the fields and the conversation before it stores anything, so a refused request leaves no
// attachments or messages behind. Then come the uploads, the message JSON with its optional parts,
// the store and the realtime echo.
ApiReply sendMessage(ApiStore& store, RealtimeLink& link, const ApiCall& call) {
    const auto conversationId = call.field(QStringLiteral("conversationId"));
    const auto content = call.field(QStringLiteral("content"));
    if (!conversationId || !content) {
        return ApiReply::message(400, QStringLiteral("conversationId and content are required"));
    }
    Conversation& conversation = conversationOf(store, call, conversationId->toLongLong());
    Json media = Json::array();
    for (const auto& part : call.request.parts) {
        // Both conditions are needed: a part called "files[]" without a file name is passed over,
        // and if no part qualifies the message stays of type "text".
        if (part.name == QLatin1String("files[]") && part.fileName) {
            media.push_back(storeAttachment(store, call, part));
        }
    }
    Json json = clientMessage(store, *call.clientId, *content, media.empty() ? "text" : "media");
    if (!media.empty()) {
        json["media"] = media;
    }
    if (auto caption = call.field(QStringLiteral("caption"))) {
        json["caption"] = caption->toStdString();
    }
    if (auto reply = call.field(QStringLiteral("replyToMessageId"))) {
        json["replyToMessageId"] = reply->toLongLong();
        // The reply id is kept even when the quoted message is unknown or belongs to another
        // conversation; then just the copied fields are absent.
        quote(store, conversation.id, reply->toInt(), json);
    }
    Message& message = store.addMessage(conversation.id, json);
    const QString tempId = call.field(QStringLiteral("tempId")).value_or(QString());
    // The message is in the store by now, so on this path the client sees an error although the
    // message exists and later pages contain it.
    if (link.echoSend(message, tempId)) {
        return ApiReply::message(500, QStringLiteral("stored, but the answer failed"));
    }
    // A copy, so that tempId goes back to the sender without becoming part of the stored message.
    Json answer = message.json;
    answer["tempId"] = tempId.toStdString();
    return ApiReply::data(answer);
}

ApiReply react(ApiStore& store, RealtimeLink& link, const ApiCall& call) {
    Message& message = messageOf(store, call, call.integer("messageId"));
    const std::string emoji = call.text("emoji").toStdString();
    // operator[] creates a null entry where the message has no reactions yet; the checks below
    // turn null into an object before anything is written into it. These are references into the
    // stored message, so the changes need no writing back.
    Json& reactions = message.json["reactionsMap"];
    if (!reactions.is_object()) {
        reactions = Json::object();
    }
    Json& reaction = reactions[emoji];
    if (!reaction.is_object()) {
        reaction = Json{{"count", 0}, {"reactors", Json::array()}};
    }
    // Each request adds one, and one entry to the reactors. On a message without reactions, two
    // requests with the same emoji give count 2 and two reactors, whichever clients sent them.
    const int count = reaction.value("count", 0) + 1;
    reaction["count"] = count;
    // Named as the server names its reactors, so that the pills' tooltips have someone to show.
    const Account* account = store.account(*call.clientId);
    reaction["reactors"].push_back(Json{{"clientId", *call.clientId},
                                        {"name", account ? account->name.toStdString() : std::string()},
                                        {"createdAt", store.nowText().toStdString()}});
    link.announceReactions(message);
    return ApiReply::data(Json{{"messageId", message.id}, {"reactionsMap", reactions}});
}

// The client must belong to the source's conversation and to each target. Targets are handled in
// turn, so copies stored before a bad target is met remain.
ApiReply forward(ApiStore& store, const ApiCall& call) {
    const Message& source = messageOf(store, call, call.integer("messageId"));
    const Json& targets = call.member("targetConversationIds");
    if (!targets.is_array()) {
        throw BadInput{QStringLiteral("targetConversationIds must be a list")};
    }
    Json out = Json::array();
    for (const Json& target : targets) {
        if (!target.is_number_integer()) {
            throw BadInput{QStringLiteral("targetConversationIds must hold integers")};
        }
        Conversation& conversation = conversationOf(store, call, target.get<std::int64_t>());
        // The copy takes over everything from the source, its sender fields included; just the
        // forwarded mark and the time are new.
        Json copy = source.json;
        copy["isForwarded"] = true;
        copy["createdAt"] = store.nowText().toStdString();
        out.push_back(store.addMessage(conversation.id, copy).json);
    }
    return ApiReply::data(out);
}

ApiReply search(ApiStore& store, const ApiCall& call) {
    const Conversation& conversation = conversationOf(store, call, call.integer("conversationId"));
    const QString text = call.text("searchText");
    const std::int64_t limit = call.integer("limit");
    Json out = Json::array();
    for (const Message* message : store.messagesOf(conversation.id)) {
        const QString content = QString::fromStdString(message->json.value("content", std::string()));
        // An empty search text would be contained in every message, so it is made to match
        // nothing. The limit counts hits, not messages looked at: with limit 2 the first two
        // matches in stored order are returned.
        if (!text.isEmpty() && content.contains(text, Qt::CaseInsensitive) &&
            static_cast<std::int64_t>(out.size()) < limit) {
            out.push_back(Json{{"id", message->id},
                               {"content", content.toStdString()},
                               {"createdAt", message->json.value("createdAt", std::string())}});
        }
    }
    return ApiReply::data(out);
}

ApiReply toggle(ApiStore& store, const ApiCall& call, bool pin) {
    Conversation& conversation = conversationOf(store, call, call.integer("conversationId"));
    auto& flags = pin ? conversation.pinnedBy : conversation.mutedBy;
    // operator[] gives false for a client without an entry, so the first call switches the flag on
    // and the second switches it off. Flags of the other clients stay as they are.
    const bool value = !flags[*call.clientId];
    flags[*call.clientId] = value;
    return ApiReply::data(Json{{"conversationId", conversation.id}, {pin ? "isPinned" : "isMuted", value}});
}

}  // namespace

// The handlers capture plain pointers, so store and link must live as long as the router can still
// call them.
void registerChatEndpoints(ApiRouter& router, ApiStore& store, RealtimeLink& link) {
    auto* s = &store;
    auto* l = &link;
    router.add("POST", "/getChats", [s](const ApiCall& c) {
        Json out = Json::array();
        // The order is chosen on each request, so a test can switch it between two. It is applied
        // before paging: for 45 conversations, offset 40 and limit 20 give the last five of the
        // chosen order.
        const auto conversations = s->conversationsNewestFirst
                                       ? newestFirst(*s, s->conversationsOf(*c.clientId))
                                       : s->conversationsOf(*c.clientId);
        const std::int64_t offset = c.integer("offset");
        const std::int64_t limit = c.integer("limit");
        for (std::int64_t i = offset;
             i < static_cast<std::int64_t>(conversations.size()) && i < offset + limit; ++i) {
            out.push_back(chatJson(*s, *conversations[static_cast<std::size_t>(i)], *c.clientId));
        }
        return ApiReply::data(out);
    });
    router.add("POST", "/getChatInfo", [s](const ApiCall& c) {
        return ApiReply::data(chatJson(*s, conversationOf(*s, c, c.integer("conversationId")), *c.clientId));
    });
    router.add("POST", "/getChatMessages", [s](const ApiCall& c) {
        const Conversation& conversation = conversationOf(*s, c, c.integer("conversationId"));
        return ApiReply::data(page(s->messagesOf(conversation.id), c.integer("offset"), c.integer("limit")));
    });
    router.add("POST", "/sendChatMessage", [s, l](const ApiCall& c) { return sendMessage(*s, *l, c); });
    router.add("POST", "/editChatMessage", [s](const ApiCall& c) {
        Message& message = messageOf(*s, c, c.integer("messageId"));
        message.json["content"] = c.text("content").toStdString();
        // A request without a caption keeps the old one; to empty it, the client has to send an
        // empty caption.
        if (c.body.contains("caption")) {
            message.json["caption"] = c.body.at("caption");
        }
        message.json["isEdited"] = true;
        message.json["editedAt"] = s->nowText().toStdString();
        return ApiReply::data(message.json);
    });
    router.add("POST", "/deleteChatMessage", [s](const ApiCall& c) {
        const auto id = c.field(QStringLiteral("messageId"));
        if (!id) {
            return ApiReply::message(400, QStringLiteral("messageId is required"));
        }
        Message& message = messageOf(*s, c, id->toLongLong());
        // The message is marked and keeps its JSON; it isn't removed here. The answer's data is
        // the bare id and not an object.
        message.deleted = true;
        return ApiReply::data(message.id);
    });
    router.add("POST", "/reactOnClientChatMessage", [s, l](const ApiCall& c) { return react(*s, *l, c); });
    router.add("POST", "/forwardClientChatMessage", [s](const ApiCall& c) { return forward(*s, c); });
    router.add("POST", "/searchClientConversationMessages", [s](const ApiCall& c) { return search(*s, c); });
    router.add("POST", "/markMessagesAsRead", [s](const ApiCall& c) {
        Conversation& conversation = conversationOf(*s, c, c.integer("conversationId"));
        conversation.unreadBy[*c.clientId] = 0;
        for (Message* message : s->messagesOf(conversation.id)) {
            // An agent's message has no senderClientId, so the lookup gives null, which differs
            // from the client's number, and the message is marked. The client's own messages are
            // skipped, since their isRead tells whether the other side has read them.
            if (message->json.value("senderClientId", Json()) != Json(*c.clientId)) {
                message->json["isRead"] = true;
            }
        }
        return ApiReply::data(Json{{"conversationId", conversation.id}});
    });
    // Stores and publishes nothing: it checks membership and hands the flag back.
    router.add("POST", "/notifyClientTyping", [s](const ApiCall& c) {
        const Conversation& conversation = conversationOf(*s, c, c.integer("conversationId"));
        return ApiReply::data(Json{{"conversationId", conversation.id}, {"isTyping", c.member("isTyping")}});
    });
    router.add("POST", "/muteClientConversation", [s](const ApiCall& c) { return toggle(*s, c, false); });
    router.add("POST", "/pinClientConversation", [s](const ApiCall& c) { return toggle(*s, c, true); });
}

}  // namespace tandrell::testkit
