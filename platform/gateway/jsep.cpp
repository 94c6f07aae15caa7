/*
 * Converts session descriptions and ICE candidates between the gateway's JSON and Qt values.
 * Writing cannot fail; reading returns nothing when a needed member is missing, and takes its
 * members through the lenient readers in fields, so a mistyped optional text becomes empty instead
 * of an error. idText() serves those readers in turn.
 */
#include "platform/gateway/jsep.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway {

nlohmann::ordered_json Jsep::toJson() const {
    return {{"type", type.toStdString()}, {"sdp", sdp.toStdString()}};
}

std::optional<Jsep> Jsep::fromJson(const nlohmann::ordered_json& jsep) {
    // Only the presence of "sdp" is required; a "type" that is absent or no text is read as empty.
    if (!jsep.is_object() || !jsep.contains("sdp"))
        return std::nullopt;
    return Jsep{fields::text(jsep, "type"), fields::text(jsep, "sdp")};
}

nlohmann::ordered_json TrickleCandidate::toJson() const {
    nlohmann::ordered_json json{{"candidate", candidate.toStdString()}};
    if (!sdpMid.isEmpty())
        json["sdpMid"] = sdpMid.toStdString();
    json["sdpMLineIndex"] = sdpMLineIndex;
    return json;
}

std::optional<TrickleCandidate> TrickleCandidate::fromJson(const nlohmann::ordered_json& candidate) {
    if (!fields::member(candidate, "candidate").is_string())
        return std::nullopt;
    // An absent index is the first m-line; one that is no index at all makes the candidate unusable.
    const auto& index = fields::member(candidate, "sdpMLineIndex");
    const auto mLineIndex =
        index.is_null() ? std::optional<int>(0) : fields::number<int>(candidate, "sdpMLineIndex");
    if (!mLineIndex || *mLineIndex < 0)
        return std::nullopt;
    return TrickleCandidate{fields::text(candidate, "candidate"), fields::text(candidate, "sdpMid"),
                            *mLineIndex};
}

QString idText(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Unsigned is tested first because is_number_integer() is true for it too, and reading an id
    // above the qint64 maximum as signed would turn it negative.
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

}  // namespace platform::gateway
