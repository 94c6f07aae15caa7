#pragma once

#include "core/models/json.h"

#include <functional>

namespace tandrell::calls {

// The named port through which background workers relay call actions ({"event", "payload"}) to the
// application. This desktop runs no background workers, so nothing is ever relayed: the port takes a listener
// and never calls it.
class CallActionsPort {
public:
    static constexpr const char* kName = "call_actions_port";
    using Listener = std::function<void(const core::models::Json& message)>;

    static void registerListener(Listener listener);
    // The receiver registered under kName: never one here.
    static Listener lookup();
};

}  // namespace tandrell::calls
