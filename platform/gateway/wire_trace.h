#pragma once

#include <QLoggingCategory>
#include <QString>

#include <nlohmann/json.hpp>

namespace platform::gateway {

// Debug trace of every message on the gateway socket ("tandrell.gateway.wire"); off unless the logging rules
// enable it. Messages from the gateway reach it only through the bounded JSON reader.
Q_DECLARE_LOGGING_CATEGORY(lcGatewayWire)
// Warnings and state changes of the client ("tandrell.gateway").
Q_DECLARE_LOGGING_CATEGORY(lcGateway)

// A copy fit for a log: the values of tokens, pins and secrets (at any depth) become "***",
// and the ICE password inside session descriptions is masked.
nlohmann::ordered_json redactedForTrace(const nlohmann::ordered_json& message);

// The redacted message as one compact line.
QString traceText(const nlohmann::ordered_json& message);

}  // namespace platform::gateway
