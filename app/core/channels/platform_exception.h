#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <ue/channels/encodable_value.h>

namespace tandrell::core {

// The native side answered a method call with an error envelope.
class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string code, std::optional<std::string> message, ue::EncodableValue details = {})
        : std::runtime_error("PlatformException(" + code + ", " + message.value_or("null") + ")"),
          code_(std::move(code)),
          message_(std::move(message)),
          details_(std::move(details)) {}

    const std::string& code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }
    const ue::EncodableValue& details() const { return details_; }

private:
    std::string code_;
    std::optional<std::string> message_;
    ue::EncodableValue details_;
};

// Nothing on the native side serves the method (no plugin, or the method is not implemented).
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const std::string& channel, const std::string& method)
        : std::runtime_error("No implementation found for method " + method + " on channel " + channel) {}
};

}  // namespace tandrell::core
