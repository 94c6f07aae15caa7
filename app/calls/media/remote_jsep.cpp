/*
 * Sets a gateway's session description on a peer connection while its signalling state still
 * expects one, and turns a skip, a failure or an ended owner into false, with the lifetime token
 * asked again after the await because the owner may end meanwhile.
 */
#include "calls/media/remote_jsep.h"

#include "calls/engine_line.h"
#include "core/logging/logger_repository.h"
#include "platform/rtc/peer_connection.h"

namespace tandrell::calls {

using namespace platform::rtc;

namespace {

// Only a connection with an offer outstanding, or one to answer, takes the gateway's description.
bool awaitsRemoteDescription(SignalingState state) {
    return state == SignalingState::HaveLocalOffer || state == SignalingState::HaveLocalPranswer ||
           state == SignalingState::HaveRemoteOffer;
}

}  // namespace

QCoro::Task<bool> applyRemoteJsep(PeerConnection* pc, platform::gateway::Jsep jsep, RemoteJsepSource source,
                                  core::LoggerRepository& logger, platform::async::LifetimeToken alive) {
    // State and text are taken before the await, so the error line below can report the state the
    // apply started from without touching a connection that may be gone by then.
    const SignalingState state = pc ? pc->signalingState() : SignalingState::Closed;
    const std::string stateText = pc ? toString(state).toStdString() : std::string("null");
    if (!pc || !awaitsRemoteDescription(state)) {
        engineLine(source.name + ": skipping remote jsep apply (sig=" + stateText + ", already negotiated)");
        co_return false;
    }
    const std::string step = source.name + " remote description";
    try {
        const SessionDescription description{SessionDescription::typeFromString(jsep.type), jsep.sdp};
        QCoro::Task<> applying = pc->setRemoteDescription(description);
        co_await applying;
        co_return !alive.gone(step);
    } catch (...) {
        const std::string error = failureText(std::current_exception());
        // The token is asked before the logger is used, since an ended owner may no longer vouch
        // for that reference.
        if (alive.gone(step)) {
            co_return false;
        }
        logger.error(source.name + " handleRemoteJsep failed (sig=" + stateText + "): " + error,
                     core::LogErrorDetails{error, std::nullopt, source.step});
    }
    co_return false;
}

}  // namespace tandrell::calls
