// The transport helpers and the account, push, device and configuration families.
#include "core/api/auth_repository.h"

#include "core/api/dio_client.h"
#include "core/api/result_shape.h"

namespace tandrell::core {

using platform::http::Method;
using platform::http::MultipartForm;

AuthRepository::AuthRepository(DioClient& client, LoggerRepository& logger)
    : client_(client), logger_(logger) {}

// The path is taken by value so that the coroutine's frame owns it. No member is touched after the
// await, so no lifetime token is needed here.
QCoro::Task<platform::http::Response> AuthRepository::get(QString path) {
    co_return co_await client_.dio().fetch(client_.dio().newRequest(Method::Get, std::move(path)));
}

QCoro::Task<platform::http::Response> AuthRepository::post(QString path, platform::http::RequestBody body) {
    co_return co_await client_.dio().fetch(
        client_.dio().newRequest(Method::Post, std::move(path), std::move(body)));
}

// Sends a JSON body and returns the body of the reply by value, so the result does not depend on
// the local response. The member called "data" is still inside it; callers that want that member
// take it out themselves.
QCoro::Task<AuthRepository::Json> AuthRepository::postForData(QString path, Json body) {
    const auto response = co_await post(std::move(path), std::move(body));
    co_return dataOf(response);
}

// Passes the setting straight to the client, so it affects whatever else uses the same DioClient.
void AuthRepository::updateBaseUrl(const std::optional<QString>& url) {
    client_.updateBaseUrl(url);
}

QCoro::Task<models::LoginResponse> AuthRepository::login(std::string username, std::string password) {
    Json body = Json{{"username", std::move(username)}, {"password", std::move(password)}};
    const Json data = co_await postForData(QString::fromUtf8("/login"), std::move(body));
    // Two layers are opened: postForData gives the reply's body, and requireObject takes the
    // "data" object in it, which the model is built from.
    co_return models::LoginResponse::fromJson(requireObject(data, "data"));
}

QCoro::Task<AuthRepository::Json> AuthRepository::registerAccount(std::string activationCode,
                                                                  std::string password) {
    Json body = Json{{"password", std::move(password)}, {"activationCode", std::move(activationCode)}};
    // Returns the whole reply body, unlike verifyCode, which returns just its "data" object. The
    // password reset operations do the same, so their callers must expect the outer layer.
    co_return co_await postForData(QString::fromUtf8("/register"), std::move(body));
}

QCoro::Task<AuthRepository::Json> AuthRepository::verifyCode(std::int64_t code) {
    // The code travels as a JSON number, so leading zeros are lost before it gets here: 001234 is
    // sent as 1234.
    Json body = Json{{"type", "email"}, {"code", code}};
    const Json data = co_await postForData(QString::fromUtf8("/verifyCode"), std::move(body));
    co_return requireObject(data, "data");
}

QCoro::Task<AuthRepository::Json> AuthRepository::requestVerificationCode() {
    Json body = Json{{"type", "email"}};
    const Json data = co_await postForData(QString::fromUtf8("/requestVerificationCode"), std::move(body));
    co_return requireObject(data, "data");
}

QCoro::Task<AuthRepository::Json> AuthRepository::requestPasswordReset(std::string email) {
    Json body = Json{{"email", std::move(email)}};
    co_return co_await postForData(QString::fromUtf8("/requestPasswordReset"), std::move(body));
}

QCoro::Task<AuthRepository::Json> AuthRepository::resetPassword(std::string email, std::string newPassword,
                                                                std::string passwordResetCode) {
    Json body = Json{{"email", std::move(email)},
                     {"passwordResetCode", std::move(passwordResetCode)},
                     {"newPassword", std::move(newPassword)}};
    co_return co_await postForData(QString::fromUtf8("/resetPassword"), std::move(body));
}

QCoro::Task<models::GetClientResponse> AuthRepository::getClient() {
    // The token is taken before the request starts, while the repository surely exists; after the
    // await this may point to a destroyed object.
    auto alive = lifetime_.token();
    const auto response = co_await get(QString::fromUtf8("/getClient"));
    const Json& data = dataOf(response);
    // The alive test must come first, as logger_ is reached through this. The level test then
    // spares the cost of dumping the whole reply when it would not be printed. Neither affects the
    // result, which is built from locals.
    if (alive && LoggerRepository::isPrinted(LogLevel::finest)) {
        logger_.debug(data.dump());
    }
    co_return models::GetClientResponse::fromJson(requireObject(data, "data"));
}

// Hands back the full response, not a part of its body, so the caller judges status and content.
QCoro::Task<platform::http::Response> AuthRepository::deleteAccount() {
    co_return co_await get(QString::fromUtf8("/deleteAccount"));
}

// Uses post directly, since postForData accepts only JSON. The part name, file name and JPEG type
// are fixed, so the bytes are labelled as JPEG whatever they hold; no conversion happens here.
QCoro::Task<AuthRepository::Json> AuthRepository::updateClientProfilePicture(QByteArray imageBytes) {
    MultipartForm form;
    form.addFile({QString::fromUtf8("profilePicture"),
                  QString::fromUtf8("profile_cropped.jpg"),
                  QString::fromUtf8("image/jpeg"),
                  std::move(imageBytes),
                  {}});
    const auto response = co_await post(QString::fromUtf8("/updateClientProfilePicture"), std::move(form));
    co_return dataOf(response);
}

QCoro::Task<std::vector<models::PushMessageToken>> AuthRepository::getPushMessageTokens() {
    const auto response = co_await get(QString::fromUtf8("/getPushMessageTokens"));
    co_return readList<models::PushMessageToken>(dataOf(response), "data");
}

QCoro::Task<std::vector<models::PushMessageToken>> AuthRepository::setPushMessageTokens(
    std::vector<models::PushMessageToken> tokens, std::optional<std::vector<std::string>> removeTokens) {
    Json list = Json::array();
    for (const auto& token : tokens) {
        Json json = token.toJson();
        Json withoutNulls = Json::object();
        // Drops fields that are null, so the server sees them as missing: {"a":"x","b":null}
        // becomes {"a":"x"}. Only the top level is filtered; a null inside a nested object stays.
        for (const auto& [key, value] : json.items()) {
            if (!value.is_null()) {
                withoutNulls[key] = value;
            }
        }
        list.push_back(std::move(withoutNulls));
    }
    Json body{{"pushMessageTokens", std::move(list)}};
    // Without tokens to remove, the key is left out altogether, whether the argument is nullopt or
    // an empty list. An empty token list, in contrast, is still sent as [].
    if (removeTokens && !removeTokens->empty()) {
        body["removeTokens"] = *removeTokens;
    }
    const Json data = co_await postForData(QString::fromUtf8("/setPushMessageTokens"), std::move(body));
    // The result is the list in the server's reply, not the list that was passed in.
    co_return readList<models::PushMessageToken>(data, "data");
}

QCoro::Task<AuthRepository::Json> AuthRepository::updateClientLanguageCountry(
    std::optional<std::string> language, std::optional<std::string> country) {
    // Missing values are sent as explicit nulls, unlike the push tokens above: language "de"
    // without a country gives {"language":"de","country":null}.
    Json body = Json{{"language", language ? Json(*language) : Json()},
                     {"country", country ? Json(*country) : Json()}};
    co_return co_await postForData(QString::fromUtf8("/updateClientLanguageCountry"), std::move(body));
}

QCoro::Task<AuthRepository::Json> AuthRepository::getClientGeoInfo() {
    const auto response = co_await get(QString::fromUtf8("/getClientGeoInfo"));
    co_return requireObject(dataOf(response), "data");
}

QCoro::Task<AuthRepository::Json> AuthRepository::updateDevice(std::string deviceId, Json info) {
    // The info value is nested unchanged under its own key, so its fields cannot collide with
    // deviceId.
    Json body = Json{{"deviceId", std::move(deviceId)}, {"info", std::move(info)}};
    co_return co_await postForData(QString::fromUtf8("/updateDevice"), std::move(body));
}

}  // namespace tandrell::core
