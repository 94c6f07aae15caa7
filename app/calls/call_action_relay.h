#pragma once

#include "calls/call_actions_port.h"
#include "core/models/json.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <string>

namespace tandrell::calls {

// How long a relay looks for the receiving port: 10 look-ups 200 ms apart, about 2 s in all.
inline constexpr int kRelayPortLookups = 10;
inline constexpr std::chrono::milliseconds kRelayPortLookupInterval{200};

struct CallActionRelayOptions {
    std::chrono::milliseconds lookupInterval = kRelayPortLookupInterval;
    // The process's registry (CallActionsPort::lookup) when not set.
    std::function<CallActionsPort::Listener()> lookup;
};

// Sends {"event": action, "payload": payload} to the receiver registered as CallActionsPort::kName and gives
// true, or gives false when none turned up in time. Nothing registers one on this desktop, so every relay
// gives false after about 2 s.
QCoro::Task<bool> sendToMainIsolate(std::string action, core::models::Json payload,
                                    CallActionRelayOptions options = {});

}  // namespace tandrell::calls
