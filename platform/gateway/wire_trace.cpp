/*
 * Defines the gateway's logging categories and makes the masked text of a message. traceText calls
 * redactedForTrace, which rebuilds the JSON tree recursively and masks values by member name, then
 * dumps the copy on one line. The message passed in stays unchanged.
 */
#include "platform/gateway/wire_trace.h"

#include <QRegularExpression>

#include <array>
#include <string_view>

namespace platform::gateway {

// Off unless asked for ("tandrell.gateway.wire.debug=true" in the logging rules): every message in full is
// too much for a product's log.
Q_LOGGING_CATEGORY(lcGatewayWire, "tandrell.gateway.wire", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGateway, "tandrell.gateway")

namespace {

constexpr std::array<std::string_view, 9> kSecretKeys{
    "token", "pin", "secret", "admin_secret", "admin_key", "apisecret", "new_pin", "new_secret", "password"};
constexpr const char* kMask = "***";

bool isSecretKey(const std::string& key) {
    for (auto secret : kSecretKeys) {
        if (key == secret)
            return true;
    }
    return false;
}

std::string maskIcePassword(const std::string& sdp) {
    // The match stops at the line end, so "a=ice-pwd:abc" becomes "a=ice-pwd:***" while the line
    // break and the other lines stay as they were.
    static const QRegularExpression pattern(QStringLiteral("(a=ice-pwd:)[^\\r\\n]*"));
    return QString::fromStdString(sdp).replace(pattern, QStringLiteral("\\1***")).toStdString();
}

}  // namespace

nlohmann::ordered_json redactedForTrace(const nlohmann::ordered_json& message) {
    if (message.is_array()) {
        auto copy = nlohmann::ordered_json::array();
        for (const auto& item : message) copy.push_back(redactedForTrace(item));
        return copy;
    }
    // A scalar has no name of its own; the enclosing object has already decided whether it is
    // masked.
    if (!message.is_object())
        return message;
    auto copy = nlohmann::ordered_json::object();
    for (const auto& [key, value] : message.items()) {
        // The name is checked before the value's type, so an object or array under a secret name
        // is replaced whole.
        if (isSecretKey(key))
            copy[key] = kMask;
        else if (key == "sdp" && value.is_string())
            copy[key] = maskIcePassword(value.get<std::string>());
        else
            copy[key] = redactedForTrace(value);
    }
    return copy;
}

QString traceText(const nlohmann::ordered_json& message) {
    // Invalid UTF-8 is written as the replacement character; with the default handler dump would
    // throw, and tracing could fail its caller.
    return QString::fromStdString(
        redactedForTrace(message).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace platform::gateway
