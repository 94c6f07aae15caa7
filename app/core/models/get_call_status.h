/*
 * Carries one call as a value and lists in describe() how its JSON maps onto the members, each
 * under a key equal to its member name. The ids, names and start time are required, so a record
 * lacking one fails to read. The end, acceptance and status members may be missing or null, which
 * leaves them without a value.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// A call's server record.
struct GetCallStatus : WireModel<GetCallStatus> {
    std::string callId;
    // The UTC codec turns a date format error into JsonReadException, so badly formed text fails
    // like any other wrong value.
    DateTime startedAt;
    std::optional<DateTime> endedAt;
    std::optional<DateTime> acceptedAt;
    std::optional<std::string> acceptedByDeviceId;
    // This zero only shows in a record built in code, since a read demands the member.
    std::int64_t clientId = 0;
    std::string clientName;
    // The integer codec takes any JSON number, so 12.0 reads as 12, but the text "12" fails.
    std::int64_t caller = 0;
    std::string callerName;
    // The server's status text as sent ("Hangup", "Rejected", "Finished", ...), not a CallStatus.
    std::optional<std::string> callStatus;

    static constexpr std::string_view kTypeName = "GetCallStatus";
    static constexpr auto describe() {
        using M = GetCallStatus;
        return std::tuple{required("callId", &M::callId),
                          required<UtcDateCodec>("startedAt", &M::startedAt),
                          optional<UtcDateCodec>("endedAt", &M::endedAt),
                          optional<UtcDateCodec>("acceptedAt", &M::acceptedAt),
                          optional("acceptedByDeviceId", &M::acceptedByDeviceId),
                          required("clientId", &M::clientId),
                          required("clientName", &M::clientName),
                          required("caller", &M::caller),
                          required("callerName", &M::callerName),
                          optional("callStatus", &M::callStatus)};
    }
    bool operator==(const GetCallStatus&) const = default;
};

extern template struct WireModel<GetCallStatus>;

}  // namespace tandrell::core::models
