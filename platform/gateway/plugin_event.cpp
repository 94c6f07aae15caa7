/*
 * Turns a gateway message into a PluginEvent, keeping the raw data beside the typed form. The
 * plugin's name picks the parser, and typedOf() folds its optional result into the variant. An
 * unknown plugin or an unrecognised event still gives an event, with only typed left at monostate.
 */
#include "platform/gateway/plugin_event.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway {
namespace {

template <typename Events>
PluginEvent::Typed typedOf(std::optional<Events> events) {
    if (events)
        return std::move(*events);
    return std::monostate{};
}

}  // namespace

PluginEvent parsePluginEvent(const nlohmann::ordered_json& message) {
    PluginEvent event;
    const auto& plugindata = fields::member(message, "plugindata");
    event.plugin = fields::text(plugindata, "plugin");
    event.transaction = fields::text(message, "transaction");
    // A copy, which recurses once per level: messages are only read with the bounded depth of outside JSON.
    if (const auto& data = fields::member(plugindata, "data"); data.is_object())
        event.data = data;
    // A "jsep" that is present but unreadable leaves event.jsep unset, just like an absent one.
    if (const auto& jsep = fields::member(message, "jsep"); !jsep.is_null())
        event.jsep = Jsep::fromJson(jsep);
    if (event.plugin == kAudioBridgePlugin)
        event.typed = typedOf(audiobridge::parseEvent(event.data));
    else if (event.plugin == kVideoRoomPlugin)
        event.typed = typedOf(videoroom::parseEvent(event.data));
    else if (event.plugin == kTextRoomPlugin)
        event.typed = typedOf(textroom::parseEvent(event.data));
    return event;
}

}  // namespace platform::gateway
