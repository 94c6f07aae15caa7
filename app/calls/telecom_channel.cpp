/*
 * Creates the single bridge on first use. The constructor completes ready_, so nobody waits on it,
 * and both calls ignore their arguments.
 */
#include "calls/telecom_channel.h"

namespace tandrell::calls {

TelecomChannel::TelecomChannel() : queue_(CallEventQueue::instance()) {
    ready_.succeed();
}

TelecomChannel& TelecomChannel::instance() {
    static TelecomChannel channel;
    return channel;
}

QCoro::Task<void> TelecomChannel::setCallNotificationTheme(bool) {
    co_return;
}

QCoro::Task<void> TelecomChannel::cancelIncomingCallFsi(std::string, std::string) {
    co_return;
}

}  // namespace tandrell::calls
