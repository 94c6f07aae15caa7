#pragma once

#include "platform/http/http_error.h"

#include <QString>
#include <optional>

namespace tandrell::core {

// Phrases of a 401 message member that mean the access token expired or is invalid (case-sensitive).
inline constexpr const char* kTokenPhrases[] = {"client token invalid", "jwt expired", "invalid token",
                                                "token expired"};

// The member "message" of a JSON object body, as text, when present and not null.
std::optional<QString> messageMember(const std::optional<platform::http::Response>& response);
bool hasTokenPhrase(const QString& message);

// The last underlying error reached from the error's own underlying error, stepping through nested
// client errors; a cycle ends the walk.
const std::exception* rootCause(const platform::http::HttpError& error);
bool isTimeoutError(const platform::http::HttpError& error);
// No response, not a time-out, and a connection error, an input/output root cause or an unknown kind.
bool isNetworkDioException(const platform::http::HttpError& error);

// Rules 1 to 6 of the error step: the typed exception for a failure, or nothing when the error is
// passed on unchanged or needs the token refresh (`needsRefresh` then true).
std::exception_ptr mapFailure(const platform::http::HttpError& error, bool& needsRefresh);

}  // namespace tandrell::core
