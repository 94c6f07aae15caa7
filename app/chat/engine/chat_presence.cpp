// Who is present: one entry per participant across all conversations, from channel joins and leaves and from
// presence answers.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/presence_fields.h"
#include "core/api/result_shape.h"
#include "core/logging/logger_repository.h"
#include "platform/json/bounded_json.h"
#include "platform/realtime/realtime_events.h"

#include <string_view>

namespace tandrell::chat {

using core::models::Json;

namespace {

// Gathers the members into one JSON object, so the presenceFieldsOf and textMemberOf checks that
// onPresenceEvent runs on parsed text can run on API answers too. No members give an empty object,
// not null.
Json objectOf(const OrderedMap<std::string, core::models::JsonValue>& members) {
    Json object = Json::object();
    for (const auto& [name, value] : members) {
        object[name] = value.json();
    }
    return object;
}

// The strict counterpart of onPresenceEvent: there a malformed object is dropped, here it throws,
// and key tells which answer was at fault, as in "presence.<key>.conn_info".
PresenceFields requirePresenceFields(const core::models::GetPresenceInfoItem& answer,
                                     const std::string& key) {
    auto fields = presenceFieldsOf(objectOf(answer.connInfo));
    if (!fields) {
        throw core::ResultShapeError(key + ".conn_info", "an object with userId, type and username");
    }
    return std::move(*fields);
}

}  // namespace

// The entry is keyed by user id and type, so the latest report replaces the one before it, channel
// included. A leave does not remove the entry; it stores it again with isActive false.
void ChatCubit::updateActiveParticipantMap(const std::string& channel, bool isActive, const std::string& type,
                                           std::int64_t userId, const std::string& username) {
    UserPresenceInfo entry;
    entry.type = type;
    entry.username = username;
    entry.channel = channel;
    entry.id = userId;
    entry.isActive = isActive;
    // Starts from the current state and emits at once, so calls in a loop build on each other,
    // with one emit per participant.
    ChatState next = state();
    next.activeParticipantMap.insertOrAssign(participantKey(userId, type), std::move(entry));
    emit(std::move(next));
}

// The channel information of a join or leave is outside input: anything but the expected object is dropped.
void ChatCubit::onPresenceEvent(const platform::realtime::ClientInfo& info, bool joined) {
    Json decoded;
    try {
        // The view borrows the bytes of info.chanInfo and carries their length, so nothing is
        // copied and no terminator is needed.
        decoded = platform::json::parse(std::string_view(info.chanInfo.constData(), info.chanInfo.size()));
    } catch (const std::exception&) {
        return;
    }
    if (joined) {
        logger_.debug(decoded.dump());
    }
    const auto fields = presenceFieldsOf(decoded);
    const auto channel = textMemberOf(decoded, "channel");
    if (!fields || !channel) {
        return;
    }
    updateActiveParticipantMap(*channel, joined, fields->type, fields->userId, fields->username);
}

// Marks as present whoever the answer lists. Participants missing from it keep the entry they had;
// nobody is set inactive here.
QCoro::Task<void> ChatCubit::updatePresenceInfoMap(std::int64_t conversationId) {
    auto alive = sessionToken();
    const std::string channel = getChannel(conversationId).toStdString();
    QCoro::Task<core::AuthRepository::PresenceAnswers> asking = repository_.getPresenceInfo(channel);
    const core::AuthRepository::PresenceAnswers answers = co_await asking;
    // The session can end during the wait, so this check comes before any use of the cubit's
    // state.
    if (alive.gone("getPresenceInfo")) {
        co_return;
    }
    for (const auto& [key, answer] : answers) {
        // A malformed answer throws out of the loop; entries handled before it are already emitted
        // and stay.
        const PresenceFields who = requirePresenceFields(answer, "presence." + key);
        updateActiveParticipantMap(channel, true, who.type, who.userId, who.username);
    }
}

QCoro::Task<void> ChatCubit::updatePresenceInfoMapFromConversationIds(
    std::vector<std::int64_t> conversationIds) {
    auto alive = sessionToken();
    std::vector<std::string> channels;
    channels.reserve(conversationIds.size());
    for (std::int64_t id : conversationIds) {
        channels.push_back(getChannel(id).toStdString());
    }
    QCoro::Task<core::AuthRepository::PresenceAnswers> asking = repository_.getPresenceInfoMap(channels);
    const core::AuthRepository::PresenceAnswers answers = co_await asking;
    if (alive.gone("getPresenceInfoMap")) {
        co_return;
    }
    for (const auto& [key, answer] : answers) {
        const PresenceFields who = requirePresenceFields(answer, key);
        // One answer map covers several channels here, so the channel is read from each answer
        // instead of from the request.
        const auto channel = textMemberOf(objectOf(answer.chanInfo), "channel");
        if (!channel) {
            throw core::ResultShapeError(key + ".chan_info", "an object with channel");
        }
        updateActiveParticipantMap(*channel, true, who.type, who.userId, who.username);
    }
}

}  // namespace tandrell::chat
