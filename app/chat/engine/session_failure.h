#pragma once

#include <exception>
#include <string>

namespace tandrell::chat {

// The API failures the chat engine tells apart; everything else is `other`.
enum class SessionFailure { refreshTokenExpired, networkRefresh, unauthorized, forbidden, other };

SessionFailure classifyFailure(const std::exception_ptr& failure);
// The failure's text form for a log line.
std::string failureText(const std::exception_ptr& failure);

}  // namespace tandrell::chat
