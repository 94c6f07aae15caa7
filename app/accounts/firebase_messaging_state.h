#pragma once

#include "accounts/push_message.h"
#include "core/models/json.h"
#include "platform/state/broadcast_controller.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tandrell::accounts {

using PushMessageController = platform::state::BroadcastController<PushMessage>;
using PushTokenController = platform::state::BroadcastController<QString>;

// The cloud-push holder's state: the streams of push messages and of new push tokens and their controllers.
// Nothing on the desktop adds to them or listens. `data` is always absent and not compared; the controllers
// compare by identity, the streams by equality.
struct FirebaseMessagingState {
    std::optional<core::models::Json> data;
    std::shared_ptr<PushMessageController> firebaseMessageController =
        std::make_shared<PushMessageController>();
    platform::state::BroadcastStream<PushMessage> firebaseMessage;
    std::shared_ptr<PushTokenController> firebaseNewTokenController = std::make_shared<PushTokenController>();
    platform::state::BroadcastStream<QString> firebaseNewToken;

    bool operator==(const FirebaseMessagingState& other) const {
        return firebaseMessageController == other.firebaseMessageController &&
               firebaseMessage == other.firebaseMessage &&
               firebaseNewTokenController == other.firebaseNewTokenController &&
               firebaseNewToken == other.firebaseNewToken;
    }
    std::size_t hash() const;
    // "FirebaseMessagingState(data: null, firebaseMessageController: ..., ...)"
    std::string toString() const;
};

}  // namespace tandrell::accounts
