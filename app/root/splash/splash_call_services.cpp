/*
 * Adapts the call cubit to the plain functions the splash decision calls, turning each call state
 * into a small snapshot. The functions keep a reference to `calls`, which must outlive them.
 */
#include "root/splash/splash_call_services.h"

#include "calls/call_cubit.h"

namespace tandrell::shell {

namespace {

// Without an ongoing call the result is empty, whatever `showCallScreen` says.
std::optional<SplashCall> snapshot(const calls::CallState& state) {
    if (!state.ongoingCall) {
        return std::nullopt;
    }
    return SplashCall{state.ongoingCall->uuid, state.ongoingCall->callStatus, state.showCallScreen};
}

}  // namespace

SplashServices splashCallServices(calls::CallCubit& calls,
                                  std::function<QCoro::Task<bool>(std::string uuid)> isCallFinished) {
    SplashServices services;
    services.currentCall = [&calls] {
        return snapshot(calls.state());
    };
    services.followCall = [&calls](std::function<void(std::optional<SplashCall>)> changed) {
        // std::function copies its target, so the subscription is shared and each copy of the stop
        // function cancels the same one.
        auto subscription = std::make_shared<platform::state::Subscription>(
            calls.listen([changed](const calls::CallState& state) { changed(snapshot(state)); }));
        return std::function<void()>([subscription] { subscription->cancel(); });
    };
    services.isCallFinished = std::move(isCallFinished);
    return services;
}

}  // namespace tandrell::shell
