#pragma once

#include "core/models/wire_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace tandrell::chat {

// Someone else typing in one conversation; an entry exists only while they type.
struct TypingState : core::models::WireModel<TypingState, false> {
    bool isTyping = false;
    std::int64_t id = 0;  // the typer's agent id, else its client id
    std::string name;
    std::string type;  // the typer's kind as the server sends it, empty when none
    std::int64_t conversationId = 0;

    static constexpr std::string_view kTypeName = "TypingState";
    static constexpr auto describe() {
        using M = TypingState;
        using core::models::required;
        return std::tuple{required("isTyping", &M::isTyping), required("id", &M::id),
                          required("name", &M::name), required("type", &M::type),
                          required("conversationId", &M::conversationId)};
    }
    bool operator==(const TypingState&) const = default;
};

}  // namespace tandrell::chat

namespace tandrell::core::models {
extern template struct WireModel<chat::TypingState, false>;
}  // namespace tandrell::core::models
