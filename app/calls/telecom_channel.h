#pragma once

#include "calls/call_event_queue.h"
#include "core/util/lru_set.h"
#include "platform/async/completion.h"
#include "platform/state/broadcast_controller.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace tandrell::calls {

// The phone-call notification bridge of other platforms. Here it reaches nothing: its flags stay false, it
// is ready from the start, and every call completes at once without effect.
class TelecomChannel {
public:
    static TelecomChannel& instance();

    QCoro::Task<void> setCallNotificationTheme(bool dark);
    QCoro::Task<void> cancelIncomingCallFsi(std::string pushState, std::string uuid);

    CallEventQueue& queue() const { return queue_; }
    bool initialized() const { return initialized_; }
    bool listening() const { return listening_; }
    // Already complete.
    QCoro::Task<void> ready() const { return ready_.wait(); }
    // Recent call ids, the oldest dropped first beyond core::LruSet's capacity.
    core::LruSet<std::string>& recentCallIds() { return recentCallIds_; }
    platform::state::BroadcastStream<std::optional<std::string>> events() const { return events_.stream(); }

private:
    TelecomChannel();

    CallEventQueue& queue_;
    bool initialized_ = false;
    bool listening_ = false;
    platform::async::Completion<void> ready_;
    core::LruSet<std::string> recentCallIds_;
    platform::state::BroadcastController<std::optional<std::string>> events_;
};

}  // namespace tandrell::calls
