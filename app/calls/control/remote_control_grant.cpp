/*
 * Keeps one call's grant and binds it to the first accepted sender, so later commands are compared
 * with that sender until the grant is replaced or cleared.
 */
#include "calls/control/remote_control_grant.h"

namespace tandrell::calls {

void RemoteControlGrant::grant(std::string callId) {
    callId_ = std::move(callId);
    sender_.reset();
}

void RemoteControlGrant::clear() {
    const bool stood = callId_.has_value();
    callId_.reset();
    sender_.reset();
    // Both fields are already empty here, so a slot that asks the grant finds none, and a repeated
    // clear stays silent.
    if (stood) {
        Q_EMIT revoked();
    }
}

bool RemoteControlGrant::standsFor(const std::optional<std::string>& ongoingUuid) const {
    return callId_ && ongoingUuid && *callId_ == *ongoingUuid;
}

bool RemoteControlGrant::isApplicationUser(const QString& from, const QString& ownUsername) {
    return from.isEmpty() || from == ownUsername || from.startsWith(QStringLiteral("app_"));
}

bool RemoteControlGrant::admit(const QString& from, const QString& ownUsername) {
    if (!callId_ || isApplicationUser(from, ownUsername)) {
        return false;
    }
    if (!sender_) {
        sender_ = from;
    }
    return *sender_ == from;
}

bool RemoteControlGrant::admits(const QString& from) const {
    // sender_ has passed admit's name check, so that check is not repeated.
    return callId_ && sender_ && *sender_ == from;
}

}  // namespace tandrell::calls
