#pragma once

#include "platform/http/request_options.h"

#include <QString>
#include <optional>

namespace tandrell::core {

// Members whose values the request log line masks, at any depth of a JSON body: secrets, and what the client
// wrote (a message edited, a search).
inline constexpr const char* kMaskedMembers[] = {"password",       "newPassword", "passwordResetCode",
                                                 "activationCode", "code",        "content",
                                                 "caption",        "searchText"};
inline constexpr const char* kLogMask = "***";

// The payload as the request log shows it: "null" without a body, the masked JSON, the field names of a
// multipart form with its files' part names and file name lengths, "unserializable payload" when the body
// has no text form.
QString payloadText(const platform::http::RequestBody& body);

// "→ METHOD path | baseUrl=B (override=O|default) | requestUrl=B/path | payload=..."; never a header.
QString requestLogLine(const platform::http::RequestOptions& request, const QString& clientBaseUrl,
                       const std::optional<QString>& override);

}  // namespace tandrell::core
