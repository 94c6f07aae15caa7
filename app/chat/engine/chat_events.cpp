// The conversation channels' publications: what happens in a conversation, applied to the chat state, and the
// account's call events, handed to the call engine.
#include "accounts/auth_cubit.h"
#include "accounts/local_notification_manager.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/log_masking.h"
#include "core/logging/logger_repository.h"
#include "core/models/json_read_exception.h"
#include "platform/async/spawn.h"
#include "platform/json/bounded_json.h"

#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace tandrell::chat {

using core::models::Json;
using core::models::JsonReadException;
using core::models::JsonValue;

// One decoded publication. handlePublication fills it in two stages: event and data first, where a
// failure drops the publication, then the typed lists, where a failure stops the event. It lives
// in that coroutine's frame, and the apply methods borrow it by reference.
struct ChatCubit::EventData {
    std::string event;
    Json data;  // "eventData", an object
    std::vector<Mention> mentions;
    std::vector<Status> statuses;
    // Set when "lastMessage" is present and not null; only the deletion branch passes it on.
    std::optional<GetChatMessagesItem> lastMessage;
};

namespace {

// Builds the exception without throwing it, so each caller writes its own throw.
// wrongKind("agentId", "an integer") describes the expectation as "agentId" as an integer, with
// the key in quotes.
JsonReadException wrongKind(const char* key, const char* kind) {
    return JsonReadException(std::string("\"") + key + "\" as " + kind, "another kind or none");
}

// Treats an absent member and a null one alike, as nullptr. The pointer leads into data, so it
// must not outlive it.
const Json* memberOf(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it == data.end() || it->is_null() ? nullptr : &*it;
}

// Absent or null is none, but a value of another kind throws, which ends the handling of the whole
// event in handlePublication.
std::optional<std::string> optionalText(const Json& data, const char* key) {
    const Json* value = memberOf(data, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw wrongKind(key, "a text");
    }
    return value->get<std::string>();
}

// Strict, unlike normalizeId: 12 is accepted, while 12.0 and "12" throw.
std::optional<std::int64_t> optionalInteger(const Json& data, const char* key) {
    const Json* value = memberOf(data, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number_integer()) {
        throw wrongKind(key, "an integer");
    }
    return value->get<std::int64_t>();
}

// For members an event can't be applied without: none throws here too, not just a value of another
// kind.
std::int64_t requiredInteger(const Json& data, const char* key) {
    const auto value = optionalInteger(data, key);
    if (!value) {
        throw wrongKind(key, "an integer");
    }
    return *value;
}

// An integer stays, another number is truncated, decimal text is parsed; anything else is none.
std::optional<std::int64_t> normalizeId(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        // Truncation goes toward zero, so 12.9 gives 12 and -12.9 gives -12. The bound lies just
        // under 2^63 (about 9.223e18), because casting a double outside the range of int64 is
        // undefined; NaN and the infinities are turned away for the same reason.
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>());
        bool ok = false;
        // The whole text has to be a number that fits: "12" gives 12, while "12a", "12.5" and an
        // empty text leave ok false and give none.
        const qlonglong parsed = text.toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// Conversation ids read through here may arrive as a number or as text; an unusable one gives none
// instead of throwing, and the callers then skip their work.
std::optional<std::int64_t> normalizeConversationId(const Json& data) {
    return normalizeId(memberOf(data, "conversationId"));
}

// An absent or null list is an empty one, while another kind throws. An exception from one
// element's fromJson discards the whole list.
template <class T>
std::vector<T> listOf(const Json& data, const char* key) {
    const Json* value = memberOf(data, key);
    std::vector<T> out;
    if (value == nullptr) {
        return out;
    }
    if (!value->is_array()) {
        throw wrongKind(key, "a list");
    }
    for (const Json& element : *value) {
        out.push_back(T::fromJson(element));
    }
    return out;
}

// Only the boolean true counts. An absent member, 1 or "true" reads as not typing, which makes
// applyTyping clear the entry.
bool isTypingTrue(const Json& data) {
    const Json* value = memberOf(data, "isTyping");
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Members a log line shows as they are: names of kinds, ids and times. Every other text (what was written, a
// caption, a name, a file's name and address) shows as its length only, and tokens and room pins not at all.
bool shownInLog(std::string_view key) {
    for (std::string_view kind : {"event", "type", "messageType", "readBy", "editedBy", "deletedBy", "status",
                                  "state", "mimeType", "id", "uuid"}) {
        if (key == kind) {
            return true;
        }
    }
    // The suffixes are case-sensitive and cover names such as "conversationId", "agentIds" and
    // "createdAt"; plain "id" doesn't end in "Id", so it stands in the list above.
    return key.ends_with("Id") || key.ends_with("Ids") || key.ends_with("At");
}

// Rewrites the value in place, walking down through objects and arrays. Numbers, booleans and
// nulls stay as they are unless their key is one of the two hidden ones.
void maskForLog(Json& value, std::string_view key) {
    // Tested before the kind of the value, so a number, list or object under these keys is
    // replaced whole and never walked into.
    if (key == "token" || key == "callPin") {
        value = "***";
    } else if (value.is_string() && !shownInLog(key)) {
        value = core::maskedLength(value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            maskForLog(member, name);
        }
    } else if (value.is_array()) {
        for (Json& element : value) {
            // Elements have no name of their own and inherit the list's key: texts under
            // "agentIds" stay readable, texts under "names" are reduced to their length.
            maskForLog(element, key);
        }
    }
}

// Takes its argument by value because masking overwrites texts; the handlers still need the
// event's data unmasked.
std::string loggedText(Json data) {
    maskForLog(data, {});
    std::string out;
    JsonValue::appendText(data, out);
    return out;
}

std::string idText(const Json* value) {
    std::string out;
    if (value != nullptr) {
        JsonValue::appendText(*value, out);
    }
    return out;
}

}  // namespace

// The counter rises before anything is decoded, so publications that are dropped later count as
// well.
void ChatCubit::onPublication(const QString& channel, const QByteArray& data) {
    ++session_->receivedPublications;
    platform::async::spawn(handlePublication(channel, data), "chat event");
}

// Takes channel and data by value, since the coroutine can outlive the references its caller was
// given. The branches below are separate ifs, not alternatives: a "message_read" by an agent
// passes through both readBy branches.
QCoro::Task<void> ChatCubit::handlePublication(QString channel, QByteArray data) {
    auto alive = sessionToken();
    EventData event;
    try {
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(data);
        // The decoder replaces bad bytes instead of failing, so without this check damaged text
        // could still parse as JSON.
        if (decoder.hasError()) {
            throw wrongKind("data", "UTF-8 text");
        }
        const Json parsed = platform::json::parse(text.toStdString());
        const Json* eventData = parsed.is_object() ? memberOf(parsed, "eventData") : nullptr;
        if (eventData == nullptr || !eventData->is_object()) {
            throw wrongKind("eventData", "a JSON object");
        }
        // A missing or non-text "event" becomes an empty name, which matches no named branch; the
        // readBy branch below can still act on it. The kind is tested first because operator[] on
        // a const object needs the key to exist.
        event.event = parsed.value("event", Json()).is_string() ? parsed["event"].get<std::string>() : "";
        // A copy, because parsed ends with this block.
        event.data = *eventData;
    } catch (const std::exception& failure) {
        logger_.warning("Dropped a publication on " + channel.toStdString() + ": " + failure.what());
        co_return;
    }
    try {
        // Read for every event whatever its name, so a malformed list stops even an event that has
        // no use for it.
        event.mentions = listOf<Mention>(event.data, "mentions");
        event.statuses = listOf<Status>(event.data, "messagesStatus");
        if (const Json* last = memberOf(event.data, "lastMessage")) {
            event.lastMessage = GetChatMessagesItem::fromJson(*last);
        }
        logger_.info("Received event: " + event.event + " on channel: " + channel.toStdString() + " " +
                     loggedText(event.data));
        const std::string& name = event.event;
        const Json& d = event.data;
        if (name == "typing") {
            applyTyping(event);
        }
        // Edits by anyone but an agent are passed over here. An "editedBy" that isn't text throws
        // instead of counting as someone else.
        if (name == "message_edited" && optionalText(d, "editedBy") == "agent") {
            const JsonValue messageId{Json(requiredInteger(d, "messageId"))};
            const auto content = optionalText(d, "content");
            updateMessage(messageId, optionalText(d, "caption"), content, false, event.mentions);
            updateConversationLastMessage(requiredInteger(d, "conversationId"), content, false, std::nullopt,
                                          messageId);
        }
        if (name == "message_deleted" && optionalText(d, "deletedBy") == "agent") {
            const JsonValue messageId{Json(requiredInteger(d, "messageId"))};
            updateMessage(messageId, std::nullopt, std::nullopt, true);
            // A deletion hands on the last message that came with the publication, or none; an
            // edit hands on the edited message's id instead.
            updateConversationLastMessage(requiredInteger(d, "conversationId"), std::nullopt, true,
                                          event.lastMessage);
        }
        // Not tied to an event name: any publication with "readBy" set to "agent" marks its
        // conversation's last message as read.
        if (optionalText(d, "readBy") == "agent") {
            if (const auto id = normalizeConversationId(d)) {
                markConversationLastMessageAsRead(*id);
            }
        }
        if (name == "message_read" && optionalText(d, "readBy") == "agent") {
            // The results of these two calls are dropped; they serve as kind checks, so an id that
            // is neither an integer nor null throws before any message is marked.
            optionalInteger(d, "agentId");
            optionalInteger(d, "clientId");
            const std::int64_t id = requiredInteger(d, "conversationId");
            if (state().selectedConversation && state().selectedConversation->id == id) {
                markCurrentConversationMessagesAsRead(id, event.statuses);
            }
        }
        if (name == "message_sent") {
            // The task borrows event, which stays alive because this coroutine waits for it to
            // finish.
            QCoro::Task<void> applying = applyMessageSent(event);
            co_await applying;
            if (alive.gone("message_sent")) {
                co_return;
            }
        }
        if (name == "incoming_call") {
            applyIncomingCall(event);
        }
        if (name == "call_ended" || name == "end_duplicate") {
            applyCallEnded(name == "end_duplicate");
        }
        if (name == "message_reaction_updated") {
            // Needs both members. An empty reactions object is not null and is still passed on.
            const Json* reactions = memberOf(d, "reactionsMap");
            const auto messageId = optionalInteger(d, "messageId");
            if (messageId && reactions != nullptr) {
                updateMessageReactionsMap(JsonValue{Json(*messageId)}, *reactions);
            }
        }
    } catch (...) {
        // Asked before logger_ is touched, since the exception may arrive after a suspension that
        // outlasted the session.
        if (alive.gone("chat event")) {
            co_return;
        }
        logger_.warning("Chat event " + event.event + " on " + channel.toStdString() +
                        " stopped: " + failureText(std::current_exception()));
    }
}

// Keeps one typing entry per conversation: a later typer replaces the earlier one.
void ChatCubit::applyTyping(const EventData& event) {
    const Json& d = event.data;
    const auto typerClientId = optionalInteger(d, "clientId");
    if (typerClientId == auth_.state().clientId) {
        return;  // the client's own typing
    }
    const auto conversationId = normalizeConversationId(d);
    if (!conversationId) {
        return;
    }
    // Decided before the ids are demanded, so a stop needs no agentId or clientId, while a start
    // without either throws.
    if (!isTypingTrue(d)) {
        clearTypingForConversation(*conversationId);
        return;
    }
    const auto agentId = optionalInteger(d, "agentId");
    if (!agentId && !typerClientId) {
        throw wrongKind("agentId", "an integer");
    }
    TypingState typing;
    typing.isTyping = true;
    // When both ids are present, the agent's wins.
    typing.id = agentId ? *agentId : *typerClientId;
    // Falls back from agentName to clientName to "Unknown". The arguments of value_or are
    // evaluated regardless, so a clientName of the wrong kind throws even when agentName is there.
    typing.name = optionalText(d, "agentName").value_or(optionalText(d, "clientName").value_or("Unknown"));
    typing.type = optionalText(d, "type").value_or("");
    typing.conversationId = *conversationId;
    ChatState next = state();
    next.typingMap.insertOrAssign(*conversationId, typing);
    emit(std::move(next));
    // Called again for each typing publication that gets this far, after the entry is in the
    // state.
    armTypingTtl(*conversationId);
}

// Sorts a new message three ways: a send this engine knows by its tempId is matched to its server
// id, the client's other messages go to onOwnMessageFromElsewhere, and everyone else's go to
// onOthersMessage.
QCoro::Task<void> ChatCubit::applyMessageSent(const EventData& event) {
    const Json& d = event.data;
    const auto conversationId = normalizeConversationId(d);
    if (!conversationId) {
        co_return;
    }
    // A conversation that isn't in the list is only logged with the known ids, for example "(3,
    // 8)"; neither the messages nor the list change.
    if (!state().conversations.contains(*conversationId)) {
        std::string keys;
        for (const auto& [id, conversation] : state().conversations) {
            keys += (keys.empty() ? "(" : ", ") + std::to_string(id);
        }
        logger_.info("Received message for unknown conversation: " + std::to_string(*conversationId) +
                     " conversations: " + (keys.empty() ? "()" : keys + ")"));
        co_return;
    }
    GetChatMessagesItem message = GetChatMessagesItem::fromJson(d);
    if (message.senderClientId == auth_.state().clientId) {
        // "messageId" is preferred, and the id parsed into the message stands in when that one is
        // absent or unusable.
        auto key = normalizeId(memberOf(d, "messageId"));
        if (!key) {
            key = normalizeId(&message.id.json());
        }
        const auto tempId = optionalText(d, "tempId");
        // Without a tempId, or with one that isOwnSend doesn't know, there is no pending message
        // here to match, so it is added as a new one.
        if (!tempId || !isOwnSend(*tempId)) {
            QCoro::Task<void> adding =
                onOwnMessageFromElsewhere(std::move(message), *conversationId, key, event.statuses);
            co_await adding;
            co_return;
        }
        updateTempMessageId(key, event.statuses, message, tempId);
        co_return;
    }
    // Passes the conversation id twice: normalized for lookups, and as text made from the received
    // member for the notification's payload.
    QCoro::Task<void> handling =
        onOthersMessage(std::move(message), *conversationId, idText(memberOf(d, "conversationId")));
    co_await handling;
}

// The client wrote it on another device: it joins its conversation as any message does, without a toast.
QCoro::Task<void> ChatCubit::onOwnMessageFromElsewhere(GetChatMessagesItem message,
                                                       std::int64_t conversationId,
                                                       std::optional<std::int64_t> serverId,
                                                       std::vector<Status> statuses) {
    // With no usable id there is nothing to merge the statuses under, so the message is left out
    // and the conversation isn't refreshed.
    if (!serverId) {
        co_return;
    }
    // Sets the normalized integer as the message's id, the same one the statuses are merged under
    // on the next line.
    message.id = JsonValue{Json(*serverId)};
    message = mergeStatusesIntoMessage(std::move(message), *serverId, statuses);
    ChatState next = state();
    // The message list in the state belongs to the selected conversation, so other conversations
    // get only the refresh below.
    if (next.selectedConversation && next.selectedConversation->id == conversationId) {
        next.selectedConversationMessages = addMessage(next.selectedConversationMessages, message);
        emit(std::move(next));
    }
    QCoro::Task<void> refreshing = updateConversation(conversationId);
    co_await refreshing;
}

QCoro::Task<void> ChatCubit::onOthersMessage(GetChatMessagesItem message, std::int64_t conversationId,
                                             std::string receivedId) {
    auto alive = sessionToken();
    clearTypingForConversation(conversationId);
    // Copied after the typing entry is cleared; a copy taken earlier would bring that entry back
    // when it is emitted.
    ChatState next = state();
    const bool open = next.selectedConversation && next.selectedConversation->id == conversationId;
    if (open) {
        next.selectedConversationMessages = addMessage(next.selectedConversationMessages, message);
    }
    // Set whether or not the conversation is open, unlike the message list.
    next.newMessage = message;
    emit(std::move(next));
    // An open conversation isn't enough: the chat screen must be active too, or the message stays
    // unmarked here.
    if (isChatScreenActive && open) {
        QCoro::Task<void> marking = markMessagesAsRead();
        co_await marking;
        if (alive.gone("markMessagesAsRead")) {
            co_return;
        }
    }
    // Awaited before the notification, which reads the mute flag, the group flag and the name from
    // the state afterwards.
    QCoro::Task<void> refreshing = updateConversation(conversationId);
    co_await refreshing;
    if (alive.gone("updateConversation")) {
        co_return;
    }
    QCoro::Task<void> notifying =
        notifyOthersMessage(std::move(message), conversationId, std::move(receivedId));
    co_await notifying;
}

QCoro::Task<void> ChatCubit::notifyOthersMessage(GetChatMessagesItem message, std::int64_t conversationId,
                                                 std::string receivedId) {
    auto alive = sessionToken();
    // Stays false when no focus query is set, and a failed query counts as unfocused too, so doubt
    // leads to a notification and not to silence.
    bool focused = false;
    try {
        if (services_.isWindowFocused) {
            QCoro::Task<bool> asking = services_.isWindowFocused();
            focused = co_await asking;
        }
    } catch (...) {
        if (alive.gone("isWindowFocused")) {
            co_return;
        }
        logger_.error("[Notif] isWindowFocused() threw: " + failureText(std::current_exception()));
        focused = false;
    }
    // The handler above covers only a throw; this covers a normal return after the session ended
    // during the wait.
    if (alive.gone("isWindowFocused")) {
        co_return;
    }
    logger_.info(std::string("[Notif] message_sent desktop check \u2013 focused=") +
                 (focused ? "true" : "false") + " conversationId=" + std::to_string(conversationId));
    // A conversation that left the list meanwhile still gets its toast, titled as a one-to-one one.
    const GetChatItem* conversation = state().conversations.find(conversationId);
    accounts::LocalNotificationManager* notifications =
        services_.notifications ? services_.notifications() : nullptr;
    // A missing conversation doesn't count as muted.
    if (focused || (conversation != nullptr && conversation->isMuted) || notifications == nullptr) {
        co_return;
    }
    const auto sender = message.senderUserName ? message.senderUserName : message.senderClientName;
    const bool group = conversation != nullptr && conversation->isGroup;
    // Title and body are copies, so nothing below depends on the conversation pointer once the
    // coroutine suspends and the state may change. A one-to-one chat is titled with the sender, a
    // group with its own name.
    const std::string title = group ? conversation->name : sender.value_or("Tandrell");
    // In a group the sender moves into the body: sender "Ann" and content "hi" give "Ann: hi".
    // Without a known sender the content stands alone.
    const std::string body = group && sender ? *sender + ": " + message.content : message.content;
    logger_.info("[Notif] Posting chat notification \u2013 title=\"" + title +
                 "\" body=" + core::maskedLength(body));
    try {
        Json payload{{"eventType", "chat"}, {"conversationId", receivedId}};
        QCoro::Task<void> showing = notifications->showChatNotification(
            QString::fromStdString(body), std::move(payload), QString::fromStdString(title));
        co_await showing;
        if (alive.gone("showChatNotification")) {
            co_return;
        }
        // Reached only if the wait ended without an exception and the session still exists.
        logger_.info("[Notif] showChatNotification() completed");
    } catch (...) {
        if (alive.gone("showChatNotification")) {
            co_return;
        }
        logger_.error("[Notif] showChatNotification() threw: " + failureText(std::current_exception()));
    }
}

// The call data is parsed before the engine is looked up, so the warning can name the call even
// when there is no engine.
void ChatCubit::applyIncomingCall(const EventData& event) {
    const calls::AppCallData call = calls::AppCallData::fromJson(event.data);
    calls::VoipCubit* voip = services_.voipCubit ? services_.voipCubit() : nullptr;
    if (voip == nullptr) {
        logger_.warning("Incoming call " + call.uuid + " not handed on: no call engine");
        return;
    }
    // Allowed before the event is added, so the permission is already in place when the engine
    // handles the call.
    voip->callCubit().canShowCallScreen(true);
    voip->add(calls::event::IncomingCall{call});
}

// "call_ended" passes false and ends the call in any state; "end_duplicate" passes true and leaves
// a call alone once it is no longer ringing.
void ChatCubit::applyCallEnded(bool onlyWhileRinging) {
    calls::VoipCubit* voip = services_.voipCubit ? services_.voipCubit() : nullptr;
    if (voip == nullptr) {
        return;
    }
    const calls::VoipState& current = voip->state();
    if (onlyWhileRinging) {
        // The ringing case gives true and the fallback gives false for every other call state.
        const bool ringing = calls::maybeWhen<bool>(current.callState,
                                                    {.ringing =
                                                         [](const auto&) {
                                                             return true;
                                                         }},
                                                    [] { return false; });
        if (!ringing) {
            return;
        }
    }
    voip->add(calls::event::CallEnded{current.isLocal(), false});
}

}  // namespace tandrell::chat
