#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace tandrell::calls {

// One publication on a call's own channel. Every member is optional and read as the text form of whatever
// value it holds (a number as its digits); null counts as absent.
struct CallPublication {
    std::optional<std::string> status;
    std::optional<std::string> callId;
    std::optional<std::string> acceptedByDeviceId;
    std::optional<std::string> agentName;
    std::optional<std::string> reason;

    // None when the data is not a UTF-8 JSON object.
    static std::optional<CallPublication> read(const QByteArray& data);

    bool operator==(const CallPublication&) const = default;
};

}  // namespace tandrell::calls
