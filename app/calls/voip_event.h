/*
 * Plain value types for what happens to a call, joined in one variant whose alternative picks the
 * handler registered for it. IncomingCall alone carries call data; the others name no call, so a
 * handler must find its call elsewhere.
 */
#pragma once

#include "calls/app_call_data.h"

#include <variant>

namespace tandrell::calls {

// The five events of the call engine.
namespace event {
struct IncomingCall {
    AppCallData eventData;
    bool operator==(const IncomingCall&) const = default;
};
struct AcceptCall {
    bool operator==(const AcceptCall&) const = default;
};
struct RejectCall {
    bool isLocal = false;
    bool endOnBackend = true;
    bool operator==(const RejectCall&) const = default;
};
struct CallConnected {
    bool operator==(const CallConnected&) const = default;
};
struct CallEnded {
    bool skipSharedTeardown = false;
    // False here but true in RejectCall, so a default-built end leaves the server out.
    bool endOnBackend = false;
    bool operator==(const CallEnded&) const = default;
};
}  // namespace event

using VoipEvent = std::variant<event::IncomingCall, event::AcceptCall, event::RejectCall,
                               event::CallConnected, event::CallEnded>;

}  // namespace tandrell::calls
