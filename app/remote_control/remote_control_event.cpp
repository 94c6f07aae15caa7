#include "remote_control/remote_control_event.h"

#include <array>
#include <cmath>
#include <limits>

namespace tandrell::remote_control {
namespace {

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

const Json& requiredMember(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        throw RemoteControlTypeError(std::string("missing field \"") + key + "\"");
    }
    return *it;
}

std::string textMember(const Json& json, const char* key) {
    const Json& value = requiredMember(json, key);
    if (!value.is_string()) {
        throw RemoteControlTypeError(std::string("field \"") + key + "\" is not a text");
    }
    return value.get<std::string>();
}

// Integers are kept, reals truncated toward zero; anything outside the 64-bit range is refused.
std::int64_t integerMember(const Json& json, const char* key) {
    const Json& value = requiredMember(json, key);
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsignedValue);
        }
    } else if (value.is_number_float()) {
        const double real = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or past it does not fit.
        if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
            return static_cast<std::int64_t>(real);
        }
    } else {
        throw RemoteControlTypeError(std::string("field \"") + key + "\" is not a number");
    }
    throw RemoteControlTypeError(std::string("field \"") + key + "\" is out of range");
}

}  // namespace

bool isRemoteControlAction(std::string_view action) {
    for (const auto name : kActions) {
        if (name == action) {
            return true;
        }
    }
    return false;
}

RemoteControlEvent RemoteControlEvent::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw RemoteControlTypeError("command is not an object");
    }
    RemoteControlEvent event;
    event.type = textMember(json, "type");
    event.version = integerMember(json, "version");
    event.id = textMember(json, "id");
    event.timestamp = integerMember(json, "timestamp");
    event.action = textMember(json, "action");
    const auto params = json.find("params");
    if (params != json.end() && !params->is_null()) {
        if (!params->is_object()) {
            throw RemoteControlTypeError("field \"params\" is not an object");
        }
        event.params = *params;
    }
    return event;
}

Json RemoteControlEvent::toJson() const {
    Json json = Json::object();
    json["type"] = type;
    json["version"] = version;
    json["id"] = id;
    json["timestamp"] = timestamp;
    json["action"] = action;
    json["params"] = params;
    return json;
}

std::optional<RemoteControlEvent> parseEvent(std::string_view text) {
    if (text.size() > kMaxCommandTextBytes) {
        return std::nullopt;
    }
    const Json json = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string() || type->get_ref<const std::string&>() != "veltrac") {
        return std::nullopt;
    }
    const auto action = json.find("action");
    if (action == json.end() || !action->is_string() ||
        !isRemoteControlAction(action->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    try {
        return RemoteControlEvent::fromJson(json);
    } catch (const RemoteControlTypeError&) {
        return std::nullopt;
    }
}

}  // namespace tandrell::remote_control
