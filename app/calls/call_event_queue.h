#pragma once

namespace tandrell::calls {

// The holder of the persistent call-event queue (persistent_queue.h): one process-wide instance without
// state, since nothing on this desktop queues call events.
class CallEventQueue {
public:
    static CallEventQueue& instance();

private:
    CallEventQueue() = default;
};

}  // namespace tandrell::calls
