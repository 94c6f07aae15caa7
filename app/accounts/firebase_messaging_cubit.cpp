/*
 * Publishes the two push streams and turns the state into a hash and a log text. A new cubit holds
 * two controllers and default-constructed streams; initFirebaseMessaging connects the streams to
 * the controllers and publishes the result, so readers of the state get usable streams only after
 * that call.
 */
#include "accounts/firebase_messaging_cubit.h"

#include "core/logging/logger_repository.h"
#include "core/models/hashing.h"

namespace tandrell::accounts {
namespace {

template <class T>
std::string controllerText(const platform::state::BroadcastController<T>& controller) {
    return "BroadcastController(listeners: " + std::to_string(controller.listenerCount()) + ")";
}

template <class T>
std::string streamText(const platform::state::BroadcastStream<T>& stream) {
    return stream.empty() ? "BroadcastStream(empty)" : "BroadcastStream(broadcast)";
}

}  // namespace

std::size_t FirebaseMessagingState::hash() const {
    using core::models::hashCombine;
    // Follows operator==: controllers count by address and data is left out. Streams add only
    // whether they are empty, so equal states hash alike, while two different non-empty streams
    // may collide.
    std::size_t seed = std::hash<std::string>()("FirebaseMessagingState");
    seed = hashCombine(seed, std::hash<const void*>()(firebaseMessageController.get()));
    seed = hashCombine(seed, std::hash<bool>()(firebaseMessage.empty()));
    seed = hashCombine(seed, std::hash<const void*>()(firebaseNewTokenController.get()));
    return hashCombine(seed, std::hash<bool>()(firebaseNewToken.empty()));
}

std::string FirebaseMessagingState::toString() const {
    return "FirebaseMessagingState(data: " + (data ? data->dump() : std::string("null")) +
           ", firebaseMessageController: " + controllerText(*firebaseMessageController) +
           ", firebaseMessage: " + streamText(firebaseMessage) +
           ", firebaseNewTokenController: " + controllerText(*firebaseNewTokenController) +
           ", firebaseNewToken: " + streamText(firebaseNewToken) + ")";
}

FirebaseMessagingCubit::FirebaseMessagingCubit(core::LoggerRepository& logger)
    : StateHolder(FirebaseMessagingState{}), logger_(logger) {}

QCoro::Task<void> FirebaseMessagingCubit::initFirebaseMessaging() {
    // The copy shares its controllers with the current state, so the streams come from the same
    // controllers that earlier readers hold.
    FirebaseMessagingState next = state();
    next.firebaseMessage = next.firebaseMessageController->stream();
    next.firebaseNewToken = next.firebaseNewTokenController->stream();
    publish(std::move(next));
    logger_.debug("Skipping Firebase Messaging on desktop (Centrifugo handles realtime)");
    co_return;
}

}  // namespace tandrell::accounts
