/*
 * Gives the app coroutines for talking to the API server, with plain values going in and models or
 * JSON coming out. The private get, post and postForData form the shared path to the client, and
 * the operations add the endpoint, the body and the reading of the reply. Coroutine parameters are
 * taken by value, because a reference could dangle once the caller has moved on during a
 * suspension. Dropping a returned task does not cancel its request, so the repository can be
 * destroyed while one is running; code that needs a member after an await has to check a lifetime
 * token first.
 */
#pragma once

#include "core/logging/logger_repository.h"
#include "core/models/call_status.h"
#include "core/models/get_call_status.h"
#include "core/models/get_chat_item.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/get_client_response.h"
#include "core/models/get_presence_info_item.h"
#include "core/models/json.h"
#include "core/models/login_response.h"
#include "core/models/push_message_token.h"
#include "platform/async/lifetime.h"
#include "platform/http/request_body.h"
#include "platform/http/response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tandrell::core {

// A forward declaration is enough because only a reference is stored; source files that call the
// client include its header.
class DioClient;

// The only way to the API server: one operation per endpoint. Each builds its body, sends it through
// the client (session header, refresh, typed exceptions) and takes its result out of "data".
class AuthRepository {
public:
    using Json = models::Json;
    using FilePart = platform::http::FilePart;

    // Stores references and takes no ownership: client and logger must exist for as long as
    // operations are started.
    AuthRepository(DioClient& client, LoggerRepository& logger);

    // Account family.
    QCoro::Task<models::LoginResponse> login(std::string username, std::string password);
    // Returns the whole reply body, including its outer layer, as do requestPasswordReset,
    // resetPassword, updateClientProfilePicture, updateClientLanguageCountry and updateDevice.
    QCoro::Task<Json> registerAccount(std::string activationCode, std::string password);
    // Returns only the reply's "data" object, as do requestVerificationCode and getClientGeoInfo.
    QCoro::Task<Json> verifyCode(std::int64_t code);
    QCoro::Task<Json> requestVerificationCode();
    QCoro::Task<Json> requestPasswordReset(std::string email);
    QCoro::Task<Json> resetPassword(std::string email, std::string newPassword,
                                    std::string passwordResetCode);
    QCoro::Task<models::GetClientResponse> getClient();
    QCoro::Task<platform::http::Response> deleteAccount();
    // Expects the bytes of an encoded JPEG, since the upload is labelled as one.
    QCoro::Task<Json> updateClientProfilePicture(QByteArray imageBytes);

    // Push family.
    QCoro::Task<std::vector<models::PushMessageToken>> getPushMessageTokens();
    // Null fields of a token are left out of the request. An absent and an empty removeTokens mean
    // the same, and the answer is the server's list.
    QCoro::Task<std::vector<models::PushMessageToken>> setPushMessageTokens(
        std::vector<models::PushMessageToken> tokens,
        std::optional<std::vector<std::string>> removeTokens = {});

    // Device and locale family.
    QCoro::Task<Json> updateClientLanguageCountry(std::optional<std::string> language,
                                                  std::optional<std::string> country);
    QCoro::Task<Json> getClientGeoInfo();
    QCoro::Task<Json> updateDevice(std::string deviceId, Json info);

    // Real-time access family.
    QCoro::Task<std::optional<std::string>> getChatServiceHost();
    QCoro::Task<std::string> getChatConnectToken();
    QCoro::Task<std::string> getChatSubscriptionToken(std::string channel);
    QCoro::Task<std::map<std::string, std::string>> getChatSubscriptionTokenMap(
        std::vector<std::string> channels);
    // Presence answers in the order the server gave them.
    using PresenceAnswers = models::OrderedMap<std::string, models::GetPresenceInfoItem>;
    QCoro::Task<PresenceAnswers> getPresenceInfo(std::string channel);
    QCoro::Task<PresenceAnswers> getPresenceInfoMap(std::vector<std::string> channels);

    // Chat family.
    static constexpr int kChatsPageSize = 30;
    static constexpr int kMessagesPageSize = 30;
    static constexpr int kSearchLimit = 100;
    QCoro::Task<std::vector<models::GetChatItem>> getChats(std::int64_t offset);
    QCoro::Task<models::GetChatItem> getChatInfo(std::int64_t conversationId);
    QCoro::Task<std::vector<models::GetChatMessagesItem>> getChatMessages(std::int64_t conversationId,
                                                                          std::int64_t offset);
    // The optionals keep a missing caption or reply target apart from an empty or zero one.
    QCoro::Task<Json> sendChatMessage(std::int64_t conversationId, std::string content, std::string tempId,
                                      std::optional<std::int64_t> replyToMessageId,
                                      std::optional<std::string> caption, std::vector<FilePart> files);
    QCoro::Task<Json> editChatMessage(std::int64_t messageId, std::string content,
                                      std::optional<std::string> caption = {});
    QCoro::Task<std::int64_t> deleteChatMessage(std::int64_t messageId);
    QCoro::Task<Json> reactOnClientChatMessage(std::int64_t messageId, std::string emoji);
    QCoro::Task<Json> forwardChatMessage(std::int64_t messageId,
                                         std::vector<std::int64_t> targetConversationIds);
    QCoro::Task<std::vector<Json>> searchConversationMessages(std::int64_t conversationId,
                                                              std::string searchText);
    QCoro::Task<Json> markMessagesAsRead(std::int64_t conversationId);
    QCoro::Task<Json> notifyClientTyping(std::int64_t conversationId, bool isTyping);
    QCoro::Task<Json> muteConversation(std::int64_t conversationId);
    QCoro::Task<Json> pinConversation(std::int64_t conversationId);

    // Call and remote-control family.
    QCoro::Task<models::GetCallStatus> getCallStatus(std::string callId);
    QCoro::Task<Json> acceptCall(std::string callId, std::string deviceId);
    // An empty deviceId is left out of the request, so pass an empty string when there is none;
    // acceptCall sends even an empty one.
    QCoro::Task<Json> endCall(std::string callId, std::string deviceId);
    // Translates the state with serverStatusText before sending. A failed request reaches the
    // awaiting caller.
    QCoro::Task<> updateCallStatus(std::string callId, models::CallStatus status);
    // Best effort: failures are swallowed here and in signalClientReadyForRemoteControl, so
    // finishing normally does not prove that the server got the message.
    QCoro::Task<> acknowledgeCallPush(std::string callId, std::string pushAckState);
    QCoro::Task<> signalClientReadyForRemoteControl(std::string callId);
    // Unlike the two operations above, this one and the two below let failures through to the
    // caller.
    QCoro::Task<> remoteControlAccessGranted(std::string callId);
    QCoro::Task<> remoteControlEnded(std::string callId, std::string reason);
    // A missing reason is left out of the request, but an empty string is sent as a reason.
    QCoro::Task<> rejectRemoteControl(std::string callId, std::optional<std::string> reason = {});

    // The server's status text for a call state ("Created", "Ringing", ...).
    static std::string serverStatusText(models::CallStatus status);

    // Configuration.
    void updateBaseUrl(const std::optional<QString>& url);

private:
    // Return the raw response, for operations that need more than its JSON body or none of it.
    QCoro::Task<platform::http::Response> get(QString path);
    QCoro::Task<platform::http::Response> post(QString path, platform::http::RequestBody body);
    // For JSON requests whose reply body is wanted; it does not take the inner "data" member out.
    QCoro::Task<Json> postForData(QString path, Json body);

    DioClient& client_;
    // Reached through this, so the account and call operations test their token before logging
    // after an await.
    LoggerRepository& logger_;
    // Requests nobody waits for can finish after the repository and its logger are gone.
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::core
