/*
 * Builds the shared queue holder on first use, thread-safely by language rule.
 */
#include "calls/call_event_queue.h"

namespace tandrell::calls {

CallEventQueue& CallEventQueue::instance() {
    static CallEventQueue queue;
    return queue;
}

}  // namespace tandrell::calls
