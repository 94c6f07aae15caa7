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
    const auto& plugindata =
        message.contains("plugindata") ? message["plugindata"] : nlohmann::ordered_json();
    event.plugin = fields::text(plugindata, "plugin");
    event.transaction = fields::text(message, "transaction");
    if (plugindata.is_object() && plugindata.contains("data") && plugindata["data"].is_object())
        event.data = plugindata["data"];
    if (message.contains("jsep"))
        event.jsep = Jsep::fromJson(message["jsep"]);
    if (event.plugin == kAudioBridgePlugin)
        event.typed = typedOf(audiobridge::parseEvent(event.data));
    else if (event.plugin == kVideoRoomPlugin)
        event.typed = typedOf(videoroom::parseEvent(event.data));
    else if (event.plugin == kTextRoomPlugin)
        event.typed = typedOf(textroom::parseEvent(event.data));
    return event;
}

}  // namespace platform::gateway
