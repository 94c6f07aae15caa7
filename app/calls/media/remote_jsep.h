#pragma once

#include "platform/async/lifetime.h"
#include "platform/gateway/jsep.h"

#include <QCoro/QCoroTask>

#include <string>

namespace platform::rtc {
class PeerConnection;
}

namespace tandrell::core {
class LoggerRepository;
}

namespace tandrell::calls {

// Who applies a gateway's description, as the logs name it: "audiobridge" with its setup step
// "setupAudioBridge".
struct RemoteJsepSource {
    std::string name;
    std::string step;
};

// Sets a description the gateway sent as the connection's remote one, when the connection waits for one: a
// description for a connection already negotiated (or gone) is skipped with an engine line, a failure is
// logged as an error. True when it was applied while the owner of `alive` still lives.
QCoro::Task<bool> applyRemoteJsep(platform::rtc::PeerConnection* pc, platform::gateway::Jsep jsep,
                                  RemoteJsepSource source, core::LoggerRepository& logger,
                                  platform::async::LifetimeToken alive);

}  // namespace tandrell::calls
