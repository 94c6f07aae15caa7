/*
 * Looks for a listener up to ten times and hands it one message, sleeping after each miss, the
 * last one included.
 */
#include "calls/call_action_relay.h"

#include <QCoro/QCoroTimer>

namespace tandrell::calls {

// The arguments are taken by value, so they live in the coroutine's frame across the sleeps.
QCoro::Task<bool> sendToMainIsolate(std::string action, core::models::Json payload,
                                    CallActionRelayOptions options) {
    const std::function<CallActionsPort::Listener()> lookup =
        options.lookup ? options.lookup
                       : std::function<CallActionsPort::Listener()>(&CallActionsPort::lookup);
    for (int attempt = 0; attempt < kRelayPortLookups; ++attempt) {
        if (const CallActionsPort::Listener port = lookup()) {
            port(core::models::Json{{"event", action}, {"payload", payload}});
            co_return true;
        }
        QCoro::Task<> waiting = QCoro::sleepFor(options.lookupInterval);
        co_await waiting;
    }
    co_return false;
}

}  // namespace tandrell::calls
