/*
 * Copies the members of a gateway message into plain event structs, one parser for each struct,
 * with no state kept.
 */
#include "platform/gateway/core_events.h"

#include "platform/gateway/json_fields.h"

namespace platform::gateway {

MediaEvent parseMediaEvent(const nlohmann::ordered_json& message) {
    // Filled in the field order of MediaEvent; an absent substream stays empty, which differs from
    // layer 0.
    return {fields::text(message, "type"), fields::text(message, "mid"), fields::flag(message, "receiving"),
            fields::number<int>(message, "substream")};
}

SlowLinkEvent parseSlowLinkEvent(const nlohmann::ordered_json& message) {
    return {fields::flag(message, "uplink"), fields::text(message, "media"), fields::text(message, "mid"),
            fields::integer(message, "lost")};
}

HangupEvent parseHangupEvent(const nlohmann::ordered_json& message) {
    return {fields::text(message, "reason")};
}

}  // namespace platform::gateway
