/*
 * Turns JSON messages relayed from a background isolate into calls on the running application. The
 * listener builds fresh targets from the service locator for each message and passes both to
 * handleCallAction, which logs the message first and then acts on the event name.
 */
#include "root/startup/call_action_listener.h"

#include "core/logging/logger_repository.h"
#include "platform/ui/router.h"
#include "root/startup/vars.h"

namespace tandrell::shell {
namespace {

using core::models::Json;

// Strings are logged bare, everything else as JSON text; a missing payload therefore reads null.
std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

void handleCallAction(const Json& message, const CallActionTargets& targets) {
    // A message that is not an object leaves both values null, which matches neither event, so it
    // is only logged.
    const Json event = message.is_object() ? message.value("event", Json()) : Json();
    const Json payload = message.is_object() ? message.value("payload", Json()) : Json();
    targets.logger->info("Received from background isolate for call_actions_port: " + textOf(event) +
                         " with payload: " + textOf(payload));
    if (event == "reroute") {
        const Json route = payload.is_object() ? payload.value("route", Json()) : Json();
        targets.logger->info("Rerouting to via recievePort " + textOf(route));
        // A missing or non-text route ends with the log line above, without navigation.
        if (route.is_string() && targets.go) {
            targets.go(QString::fromStdString(route.get<std::string>()));
        }
    } else if (event == "STOP_REMOTE_ACCESS") {
        targets.logger->info("stopping remote access in main isolate");
        if (targets.stopRemoteAccess) {
            targets.stopRemoteAccess("stopped_from_foreground_notification");
        }
    }
}

calls::CallActionsPort::Listener callActionListener() {
    return [](const Json& message) {
        CallActionTargets targets;
        targets.logger = &Vars::loggerRepository();
        targets.go = [](const QString& location) {
            Vars::router().go(location);
        };
        handleCallAction(message, targets);
    };
}

}  // namespace tandrell::shell
