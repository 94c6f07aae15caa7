/*
 * Turns the bytes of a channel message into optional texts through three checks: valid UTF-8,
 * parsable JSON, an object at the top. Failing one gives none, while an object without known keys,
 * such as {}, gives a publication with its members absent.
 */
#include "calls/call_publication.h"

#include "core/models/json_value.h"
#include "platform/json/bounded_json.h"

#include <QStringDecoder>

namespace tandrell::calls {
namespace {

using core::models::Json;

// For {"status": 5, "reason": null} the status is "5" and the reason is absent.
std::optional<std::string> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    std::string text;
    core::models::JsonValue::appendText(*found, text);
    return text;
}

}  // namespace

std::optional<CallPublication> CallPublication::read(const QByteArray& data) {
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    // Without this check malformed bytes would reach the parser as replacement characters.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    Json parsed;
    try {
        parsed = platform::json::parse(text.toStdString());
    } catch (const platform::json::ParseError&) {
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return CallPublication{.status = textOf(parsed, "status"),
                           .callId = textOf(parsed, "callId"),
                           .acceptedByDeviceId = textOf(parsed, "acceptedByDeviceId"),
                           .agentName = textOf(parsed, "agentName"),
                           .reason = textOf(parsed, "reason")};
}

}  // namespace tandrell::calls
