/*
 * Reads typed members out of a JSON object, giving none instead of throwing when a member is
 * missing or of another kind. presenceFieldsOf is built on the two member readers, so its result
 * is whole or absent, not half filled.
 */
#include "chat/engine/presence_fields.h"

#include <limits>

namespace tandrell::chat {

using core::models::Json;

namespace {

std::optional<std::int64_t> integerMemberOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    // is_number_integer is true for unsigned numbers as well, so this branch has to come first for
    // the range check to apply.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        // Compared before the cast: 9223372036854775807 passes, while one more gives none instead
        // of a negative id.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> textMemberOf(const Json& object, const char* key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<PresenceFields> presenceFieldsOf(const Json& info) {
    if (!info.is_object()) {
        return std::nullopt;
    }
    auto userId = integerMemberOf(info, "userId");
    auto type = textMemberOf(info, "type");
    auto username = textMemberOf(info, "username");
    if (!userId || !type || !username) {
        return std::nullopt;
    }
    return PresenceFields{*userId, std::move(*type), std::move(*username)};
}

}  // namespace tandrell::chat
