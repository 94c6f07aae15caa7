/*
 * Answers whether a token's owner is gone, sending a debug line only when it is.
 */
#include "platform/async/lifetime.h"

#include "platform/async/async_log.h"

namespace platform::async {

bool LifetimeToken::gone(std::string_view step) const {
    if (!alive_.expired()) {
        return false;
    }
    debugLine("result of " + std::string(step) + " dropped: its owner is gone");
    return true;
}

}  // namespace platform::async
