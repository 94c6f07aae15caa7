#pragma once

#include "calls/call_actions_port.h"

#include <QString>

#include <functional>
#include <string>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

// What a relayed call action reaches.
struct CallActionTargets {
    core::LoggerRepository* logger = nullptr;
    std::function<void(const QString& location)> go;
    // Empty while the call engine cannot stop remote access.
    std::function<void(const std::string& reason)> stopRemoteAccess;
};

// One relayed call action: "reroute" sends the router to the payload's "route", "STOP_REMOTE_ACCESS" stops
// remote access; other events are only logged.
void handleCallAction(const core::models::Json& message, const CallActionTargets& targets);

// The listener that the bootstrap offers to the call-actions port; it reaches the services of the service
// locator when it is called, not before.
calls::CallActionsPort::Listener callActionListener();

}  // namespace tandrell::shell
