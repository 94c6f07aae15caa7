// The real-time access and chat families.
#include "core/api/auth_repository.h"

#include "core/api/dio_client.h"
#include "core/api/result_shape.h"

namespace tandrell::core {

using platform::http::MultipartForm;

// A plain GET. The address comes from the member webSocketUrl below data and is optional, whereas
// the token in getChatConnectToken is required.
QCoro::Task<std::optional<std::string>> AuthRepository::getChatServiceHost() {
    const auto response = co_await get(QString::fromUtf8("/getChatServiceHost"));
    co_return optionalTextMember(dataOf(response), "data", "webSocketUrl");
}

// Goes through requireTextMember, so the caller gets a text or an exception and has no empty
// optional to handle.
QCoro::Task<std::string> AuthRepository::getChatConnectToken() {
    const auto response = co_await get(QString::fromUtf8("/getChatConnectToken"));
    co_return requireTextMember(dataOf(response), "data", "token");
}

// The channel is taken by value because the coroutine's own frame then holds it; a reference could
// dangle once the caller moves on during the wait.
QCoro::Task<std::string> AuthRepository::getChatSubscriptionToken(std::string channel) {
    Json body = Json{{"channel", channel}};
    const Json data = co_await postForData(QString::fromUtf8("/getChatSubscriptionToken"), std::move(body));
    co_return requireTextMember(data, "data", "token");
}

// Asks for several channels in one request. A reply whose data is {"token": {"a": "t1", "b":
// "t2"}} becomes the map a to t1, b to t2. The result is not compared with the channels asked for,
// so a caller must allow for one that is absent.
QCoro::Task<std::map<std::string, std::string>> AuthRepository::getChatSubscriptionTokenMap(
    std::vector<std::string> channels) {
    Json body = Json{{"channels", channels}};
    const Json data =
        co_await postForData(QString::fromUtf8("/getChatSubscriptionTokenMap"), std::move(body));
    const Json& tokens = requireObject(data, "data");
    const auto it = tokens.find("token");
    // The iterator may be dereferenced only after this test. The error names the full path, so a
    // missing member can be told from one of the wrong type.
    if (it == tokens.end()) {
        throw ResultShapeError("data.token", "a JSON object");
    }
    std::map<std::string, std::string> out;
    for (const auto& [channel, token] : requireObject(*it, "data.token").items()) {
        // One token that is not a text fails the whole call, with a path such as data.token.room1;
        // no partial map is returned.
        if (!token.is_string()) {
            throw ResultShapeError("data.token." + channel, "a text");
        }
        out.emplace(channel, token.get<std::string>());
    }
    co_return out;
}

// The answers sit one level down, in the member presence, while getPresenceInfoMap reads them
// straight from data. The two paths must stay different.
QCoro::Task<AuthRepository::PresenceAnswers> AuthRepository::getPresenceInfo(std::string channel) {
    Json body = Json{{"channel", channel}};
    const Json data = co_await postForData(QString::fromUtf8("/getPresenceInfo"), std::move(body));
    const Json& object = requireObject(data, "data");
    const auto it = object.find("presence");
    if (it == object.end()) {
        throw ResultShapeError("data.presence", "a JSON object");
    }
    co_return readMap<models::GetPresenceInfoItem>(*it, "data.presence");
}

// The list of channels is sent as a JSON array, and data itself is the map of answers.
QCoro::Task<AuthRepository::PresenceAnswers> AuthRepository::getPresenceInfoMap(
    std::vector<std::string> channels) {
    Json body = Json{{"channels", channels}};
    const Json data = co_await postForData(QString::fromUtf8("/getPresenceInfoMap"), std::move(body));
    co_return readMap<models::GetPresenceInfoItem>(data, "data");
}

// Fetches one page: the limit is fixed at kChatsPageSize and the caller chooses the offset.
QCoro::Task<std::vector<models::GetChatItem>> AuthRepository::getChats(std::int64_t offset) {
    // Taken before the first wait, since the repository may be destroyed while the request runs
    // and lifetime_ could not be read afterwards.
    auto alive = lifetime_.token();
    Json body = Json{{"limit", kChatsPageSize}, {"offset", offset}};
    const Json data = co_await postForData(QString::fromUtf8("/getChats"), std::move(body));
    // logger_ is a member, so aliveness is tested first. The level test keeps the whole page from
    // being serialised when nothing would be printed. The list below is built from a local, so it
    // is returned either way.
    if (alive && LoggerRepository::isPrinted(LogLevel::finest)) {
        logger_.debug(data.dump());
    }
    co_return readList<models::GetChatItem>(data, "data");
}

// The object check runs before fromJson, so a reply of another shape is reported against data
// instead of inside the model.
QCoro::Task<models::GetChatItem> AuthRepository::getChatInfo(std::int64_t conversationId) {
    Json body = Json{{"conversationId", conversationId}};
    const Json data = co_await postForData(QString::fromUtf8("/getChatInfo"), std::move(body));
    co_return models::GetChatItem::fromJson(requireObject(data, "data"));
}

// Paged like getChats, but with a page size of its own and limited to one conversation.
QCoro::Task<std::vector<models::GetChatMessagesItem>> AuthRepository::getChatMessages(
    std::int64_t conversationId, std::int64_t offset) {
    Json body = Json{{"conversationId", conversationId}, {"limit", kMessagesPageSize}, {"offset", offset}};
    const Json data = co_await postForData(QString::fromUtf8("/getChatMessages"), std::move(body));
    co_return readList<models::GetChatMessagesItem>(data, "data");
}

// Sends a multipart form instead of JSON because files travel with the text; numbers are therefore
// written as decimal text.
QCoro::Task<AuthRepository::Json> AuthRepository::sendChatMessage(
    std::int64_t conversationId, std::string content, std::string tempId,
    std::optional<std::int64_t> replyToMessageId, std::optional<std::string> caption,
    std::vector<FilePart> files) {
    MultipartForm form;
    form.addField(QString::fromUtf8("conversationId"), QString::number(conversationId));
    form.addField(QString::fromUtf8("content"), QString::fromStdString(content));
    form.addField(QString::fromUtf8("tempId"), QString::fromStdString(tempId));
    // Without a reply target the field is left out altogether, not sent as zero or as an empty
    // text.
    if (replyToMessageId) {
        form.addField(QString::fromUtf8("replyToMessageId"), QString::number(*replyToMessageId));
    }
    // An empty caption counts as none here. In editChatMessage an empty caption is sent.
    if (caption && !caption->empty()) {
        form.addField(QString::fromUtf8("caption"), QString::fromStdString(*caption));
    }
    // Every part gets the same name, files[], so several files arrive as one list; a name set by
    // the caller is overwritten. The vector is the coroutine's own copy, so its elements can be
    // changed and moved from.
    for (auto& file : files) {
        file.name = QString::fromUtf8("files[]");
        form.addFile(std::move(file));
    }
    const auto response = co_await post(QString::fromUtf8("/sendChatMessage"), std::move(form));
    co_return requireObject(dataOf(response), "data");
}

// The caption has three states: no value leaves the key out, an empty text is sent as empty, and
// any other text is sent as it stands.
QCoro::Task<AuthRepository::Json> AuthRepository::editChatMessage(std::int64_t messageId, std::string content,
                                                                  std::optional<std::string> caption) {
    Json body{{"messageId", messageId}, {"content", std::move(content)}};
    if (caption) {
        body["caption"] = *caption;
    }
    // Handed on as received, with no check here that it is an object; sendChatMessage does make
    // that check.
    co_return co_await postForData(QString::fromUtf8("/editChatMessage"), std::move(body));
}

// Posts a form where editChatMessage posts JSON. The reply carries a bare integer as data, not an
// object with a member.
QCoro::Task<std::int64_t> AuthRepository::deleteChatMessage(std::int64_t messageId) {
    MultipartForm form;
    form.addField(QString::fromUtf8("messageId"), QString::number(messageId));
    const auto response = co_await post(QString::fromUtf8("/deleteChatMessage"), std::move(form));
    co_return requireInteger(dataOf(response), "data");
}

// The reply must be an object; any other shape is left to requireObject to refuse.
QCoro::Task<AuthRepository::Json> AuthRepository::reactOnClientChatMessage(std::int64_t messageId,
                                                                           std::string emoji) {
    Json body = Json{{"messageId", messageId}, {"emoji", std::move(emoji)}};
    const Json data = co_await postForData(QString::fromUtf8("/reactOnClientChatMessage"), std::move(body));
    co_return requireObject(data, "data");
}

// Forwards one message to several conversations in a single request. The returned Json holds an
// array, so callers must go through its elements and not look up keys.
QCoro::Task<AuthRepository::Json> AuthRepository::forwardChatMessage(
    std::int64_t messageId, std::vector<std::int64_t> targetConversationIds) {
    Json body = Json{{"messageId", messageId}, {"targetConversationIds", targetConversationIds}};
    const Json data = co_await postForData(QString::fromUtf8("/forwardClientChatMessage"), std::move(body));
    co_return requireArray(data, "data");
}

// Sends a limit but no offset, so one call asks for at most kSearchLimit matches and there is no
// next page to request.
QCoro::Task<std::vector<AuthRepository::Json>> AuthRepository::searchConversationMessages(
    std::int64_t conversationId, std::string searchText) {
    Json body = Json{
        {"conversationId", conversationId}, {"searchText", std::move(searchText)}, {"limit", kSearchLimit}};
    const Json data =
        co_await postForData(QString::fromUtf8("/searchClientConversationMessages"), std::move(body));
    std::vector<Json> out;
    std::size_t index = 0;
    // The index serves the error path only: if the third element is not an object, the path reads
    // data[2]. One bad element fails the whole search.
    for (const Json& element : requireArray(data, "data")) {
        out.push_back(requireObject(element, "data[" + std::to_string(index++) + "]"));
    }
    co_return out;
}

// Works on a whole conversation, as no message id is sent.
QCoro::Task<AuthRepository::Json> AuthRepository::markMessagesAsRead(std::int64_t conversationId) {
    Json body = Json{{"conversationId", conversationId}};
    co_return co_await postForData(QString::fromUtf8("/markMessagesAsRead"), std::move(body));
}

// One call serves both the start and the end of typing; the flag tells them apart.
QCoro::Task<AuthRepository::Json> AuthRepository::notifyClientTyping(std::int64_t conversationId,
                                                                     bool isTyping) {
    Json body = Json{{"conversationId", conversationId}, {"isTyping", isTyping}};
    co_return co_await postForData(QString::fromUtf8("/notifyClientTyping"), std::move(body));
}

// Only the id is sent, with no wanted state, so the request itself does not say whether muting is
// to be on or off.
QCoro::Task<AuthRepository::Json> AuthRepository::muteConversation(std::int64_t conversationId) {
    Json body = Json{{"conversationId", conversationId}};
    const Json data = co_await postForData(QString::fromUtf8("/muteClientConversation"), std::move(body));
    co_return requireObject(data, "data");
}

// Built like muteConversation: only the id goes out, and the reply must be an object.
QCoro::Task<AuthRepository::Json> AuthRepository::pinConversation(std::int64_t conversationId) {
    Json body = Json{{"conversationId", conversationId}};
    const Json data = co_await postForData(QString::fromUtf8("/pinClientConversation"), std::move(body));
    co_return requireObject(data, "data");
}

}  // namespace tandrell::core
