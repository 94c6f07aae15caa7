#pragma once

#include "core/models/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrell::chat {

// Who a presence entry is about, as connection and channel information carry it.
struct PresenceFields {
    std::int64_t userId = 0;
    std::string type;
    std::string username;
};

// "userId" (an integer), "type" and "username" (texts) of an information object; none when one is missing or
// of another kind.
std::optional<PresenceFields> presenceFieldsOf(const core::models::Json& info);
// A text member of an object; none when missing or of another kind.
std::optional<std::string> textMemberOf(const core::models::Json& object, const char* key);

}  // namespace tandrell::chat
