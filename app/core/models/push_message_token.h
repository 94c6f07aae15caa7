/*
 * Lists the record's members once in describe(), from which WireModel provides JSON reading, JSON
 * writing and the text form.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// A push-token record. The text form masks the token.
struct PushMessageToken : WireModel<PushMessageToken> {
    std::string token;
    std::string type;
    bool isPushKit = false;
    std::optional<std::string> deviceId;

    static constexpr std::string_view kTypeName = "PushMessageToken";
    static constexpr auto describe() {
        using M = PushMessageToken;
        // SecretCodec masks the token only in the text form; toJson writes the real value so that
        // it can be read back.
        return std::tuple{required<SecretCodec>("token", &M::token), required("type", &M::type),
                          required("isPushKit", &M::isPushKit), optional("deviceId", &M::deviceId)};
    }
    bool operator==(const PushMessageToken&) const = default;
};

extern template struct WireModel<PushMessageToken>;

}  // namespace tandrell::core::models
