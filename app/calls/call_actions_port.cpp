#include "calls/call_actions_port.h"

namespace tandrell::calls {

void CallActionsPort::registerListener(Listener /*listener*/) {
    // No background worker can reach this process; there is nothing to register with.
}

CallActionsPort::Listener CallActionsPort::lookup() {
    return {};
}

}  // namespace tandrell::calls
