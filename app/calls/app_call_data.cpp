/*
 * Derives changed copies of a call record, leaving the original untouched, and sorts call statuses
 * into live or not.
 */
#include "calls/app_call_data.h"

#include "core/models/model_codec.h"

// The header declares this instantiation extern, so its code is emitted here.
template struct tandrell::core::models::WireModel<tandrell::calls::AppCallData>;

namespace tandrell::calls {

Json AppCallData::toStoredJson() const {
    AppCallData withoutSecrets = *this;
    withoutSecrets.callPin.reset();
    withoutSecrets.token.reset();
    return withoutSecrets.toJson();
}

// An empty argument keeps the current value: copyWith({}, false) changes only isScreenSharing.
AppCallData AppCallData::copyWith(std::optional<CallStatus> status, std::optional<bool> screenSharing) const {
    AppCallData copy = *this;
    if (status) {
        copy.callStatus = *status;
    }
    if (screenSharing) {
        copy.isScreenSharing = *screenSharing;
    }
    return copy;
}

bool isLiveStatus(CallStatus status) {
    return status == CallStatus::ringing || status == CallStatus::connecting ||
           status == CallStatus::connected || status == CallStatus::disconnecting;
}

}  // namespace tandrell::calls
