/*
 * Turns the call phase variant into what its callers read: a tagged JSON form, the record it
 * carries and its names for logs, with phaseRecord trying liveCall first and phaseText building on
 * phaseRecord.
 */
#include "calls/voip_call_state.h"

#include "core/models/model_codec.h"

namespace tandrell::calls {

Json voipCallStateToJson(const VoipCallState& state) {
    return std::visit(
        [](const auto& value) {
            Json json = core::models::fieldsToJson(value);
            // Appends straight to the object's underlying container, so the tag follows the fields
            // and no search for an equal key is made; a field named runtimeType would appear
            // twice.
            json.get_ref<Json::object_t&>().Json::object_t::Container::emplace_back(
                "runtimeType", std::string(value.kRuntimeType));
            return json;
        },
        state);
}

std::optional<AppCallData> liveCall(const VoipCallState& state) {
    const auto live = [](const AppCallData& call) -> std::optional<AppCallData> {
        return call;
    };
    return maybeWhen<std::optional<AppCallData>>(state, {.ringing = live, .connecting = live, .inCall = live},
                                                 [] { return std::nullopt; });
}

bool isIdle(const VoipCallState& state) {
    return std::holds_alternative<phase::Idle>(state);
}

std::optional<AppCallData> phaseRecord(const VoipCallState& state) {
    if (const auto* ended = std::get_if<phase::Ended>(&state)) {
        return ended->lastCall;
    }
    return liveCall(state);
}

std::string phaseText(const VoipCallState& state) {
    const std::string name(std::visit([](const auto& value) { return value.kRuntimeType; }, state));
    if (isIdle(state)) {
        return name;
    }
    const std::optional<AppCallData> record = phaseRecord(state);
    return name + "(" + (record ? record->uuid : std::string("null")) + ")";
}

std::string_view phaseClassName(const VoipCallState& state) {
    static constexpr std::string_view kNames[] = {"_Idle", "_Ringing", "_Connecting", "_InCall", "_Ended"};
    // The table follows the order of the variant's alternatives, so index 2 gives "_Connecting";
    // reordering VoipCallState means reordering these names too.
    return kNames[state.index()];
}

}  // namespace tandrell::calls
