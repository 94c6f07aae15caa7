/*
 * Decides whether a text is a command and turns it into an event. parseEvent() checks from cheap
 * to costly: length, JSON, type, action name, and last the full set of fields; a failure at one of
 * these gives an empty result.
 */
#include "remote_control/remote_control_event.h"

#include <array>

#include "core/models/model_codec.h"
#include "platform/json/bounded_json.h"

// Matches the extern template declaration in the header: the members are instantiated here once,
// and other users link against them.
template struct tandrell::core::models::WireModel<tandrell::remote_control::RemoteControlEvent>;

namespace tandrell::remote_control {
namespace {

// The count must equal the number of names. With fewer names the remaining entries would be empty
// views, and an empty action would pass as known.
constexpr std::array<std::string_view, 33> kActions = {
    "tap",
    "doubleTap",
    "longPress",
    "middleClick",
    "swipe",
    "scroll",
    "mouseWheel",
    "pinch",
    "zoom",
    "drag",
    "inputText",
    "clearText",
    "pasteText",
    "pressBack",
    "pressHome",
    "pressRecents",
    "pressNotifications",
    "pressQuickSettings",
    "pressPowerDialog",
    "pressEnter",
    "pressBackspace",
    "pressForwardDelete",
    "pressDelete",
    "pressTab",
    "pressEscape",
    "pressSpace",
    "pressArrowUp",
    "pressArrowDown",
    "pressArrowLeft",
    "pressArrowRight",
    "pressKey",
    "pressVolumeUp",
    "pressVolumeDown",
};

}  // namespace

bool isRemoteControlAction(std::string_view action) {
    for (const auto name : kActions) {
        if (name == action) {
            return true;
        }
    }
    return false;
}

std::optional<RemoteControlEvent> parseEvent(std::string_view text) {
    if (text.size() > kMaxCommandTextBytes) {
        return std::nullopt;
    }
    try {
        const Json json = platform::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        const auto type = json.find("type");
        // The kind is tested before get_ref(), which throws for a value that is not a string.
        if (type == json.end() || !type->is_string() || type->get_ref<const std::string&>() != "veltrac") {
            return std::nullopt;
        }
        const auto action = json.find("action");
        if (action == json.end() || !action->is_string() ||
            !isRemoteControlAction(action->get_ref<const std::string&>())) {
            return std::nullopt;
        }
        return RemoteControlEvent::fromJson(json);
    } catch (const std::exception&) {
        // Not JSON, nested too deep, or a field of the wrong kind: not a command.
        return std::nullopt;
    }
}

}  // namespace tandrell::remote_control
