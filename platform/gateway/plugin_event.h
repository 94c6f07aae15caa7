#pragma once

#include "platform/gateway/audio_bridge_events.h"
#include "platform/gateway/jsep.h"
#include "platform/gateway/text_room_events.h"
#include "platform/gateway/video_room_events.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>
#include <variant>

namespace platform::gateway {

namespace detail {
template <typename T, typename Variant>
struct holds;
template <typename T, typename... Types>
struct holds<T, std::variant<Types...>> : std::bool_constant<(std::is_same_v<T, Types> || ...)> {};
}  // namespace detail

constexpr const char* kAudioBridgePlugin = "janus.plugin.audiobridge";
constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";
constexpr const char* kTextRoomPlugin = "janus.plugin.textroom";

// One event of a plugin for its handle ({"janus": "event"}), raw and typed.
struct PluginEvent {
    using Typed = std::variant<std::monostate, audiobridge::Event, videoroom::Event, textroom::Event>;

    QString plugin;
    QString transaction;  // of the request it answers; empty for unsolicited events
    nlohmann::ordered_json data = nlohmann::ordered_json::object();  // plugindata.data
    std::optional<Jsep> jsep;
    Typed typed;

    // The typed event if it is a T (e.g. audiobridge::Joined), else null.
    template <typename T>
    const T* as() const {
        const T* found = nullptr;
        std::visit(
            [&](const auto& events) {
                using Events = std::decay_t<decltype(events)>;
                if constexpr (!std::is_same_v<Events, std::monostate>) {
                    if constexpr (detail::holds<T, Events>::value)
                        found = std::get_if<T>(&events);
                }
            },
            typed);
        return found;
    }
};

// Builds the event from a gateway message, typed by the plugin's name.
PluginEvent parsePluginEvent(const nlohmann::ordered_json& message);

}  // namespace platform::gateway
