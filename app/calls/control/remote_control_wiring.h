#pragma once

// Remote control as the application assembles it: the grant, the handler over the remote-input facade, the
// share's text room, and the consent flow over the call's share for the engine's consent seam.

#include "calls/control/remote_control_consent.h"
#include "calls/control/remote_control_grant.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ue {
class BinaryMessenger;
}  // namespace ue

namespace tandrell::veltrac {
class Veltrac;
}  // namespace tandrell::veltrac

namespace tandrell::remote_control {
class RemoteControlHandler;
}  // namespace tandrell::remote_control

namespace tandrell::calls {

class TextRoom;
struct ScreenShareOptions;

class RemoteControlWiring {
public:
    using CallId = std::function<std::optional<std::string>()>;

    // `ongoingCall` names the call whose grant lets commands through. Without a messenger (no embedding)
    // remote control is refused: the share gets no text room and no consent flow is made.
    RemoteControlWiring(ue::BinaryMessenger* messenger, CallId ongoingCall);
    ~RemoteControlWiring();
    RemoteControlWiring(const RemoteControlWiring&) = delete;
    RemoteControlWiring& operator=(const RemoteControlWiring&) = delete;

    bool available() const { return handler_ != nullptr; }
    // The share's text room, and the grant's end whenever the share stops.
    void configure(ScreenShareOptions& screen);
    // The consent flow over the call's share; none when remote control is refused. Made once.
    std::shared_ptr<RemoteControlConsent> makeConsent(core::AuthRepository& repository, CallCubit& callCubit,
                                                      ScreenShareControl& share,
                                                      core::LoggerRepository& logger,
                                                      RemoteControlConsent::Options options = {});

    RemoteControlGrant& grant() { return grant_; }
    RemoteControlConsent* consent() const { return consent_.get(); }
    TextRoom* textRoom() const { return textRoom_.get(); }

private:
    RemoteControlGrant grant_;
    std::unique_ptr<veltrac::Veltrac> veltrac_;
    std::unique_ptr<remote_control::RemoteControlHandler> handler_;
    std::shared_ptr<TextRoom> textRoom_;
    std::shared_ptr<RemoteControlConsent> consent_;
};

}  // namespace tandrell::calls
