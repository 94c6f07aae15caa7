/*
 * Reduces JSON ids, whether numbers or texts, to one 64-bit integer form so that messages can be
 * found by comparing integers. An id that does not convert matches no message.
 */
#include "chat/screens/jump/message_id.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tandrell::chat::screens {

namespace {

std::optional<std::int64_t> fromText(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be consumed: "-5" gives -5, while "12a" stops early and gives none, as
    // do a leading blank or plus sign.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> fromReal(double value) {
    // Beyond the 64-bit range (and NaN) there is no integer to compare with.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The lower limit itself is allowed, because -2^63 fits in 64 bits.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

std::optional<std::int64_t> parseMessageId(const core::models::Json& value) {
    // Tested before is_number_integer, which is also true for unsigned values; there, a value
    // above 2^63 - 1 would turn negative.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return fromReal(value.get<double>());
    }
    if (value.is_string()) {
        return fromText(value.get<std::string>());
    }
    return std::nullopt;
}

std::optional<GetChatMessagesItem> findMessageByIntId(const ChatState& state, std::int64_t id) {
    const auto& thread = state.selectedConversationMessages;  // oldest first: walk it from the end
    for (auto message = thread.rbegin(); message != thread.rend(); ++message) {
        if (parseMessageId(message->id.json()) == id) {
            return *message;
        }
    }
    return std::nullopt;
}

}  // namespace tandrell::chat::screens
