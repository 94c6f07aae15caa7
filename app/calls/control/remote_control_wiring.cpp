/*
 * Builds the remote-control objects in the order they depend on each other: facade, handler, then
 * text room, or none of them without a messenger. Afterwards configure ties the share to the room
 * and the grant, and makeConsent adds the consent flow.
 */
#include "calls/control/remote_control_wiring.h"

#include "calls/control/text_room.h"
#include "calls/media/screen_share.h"
#include "remote_control/remote_control_handler.h"
#include "veltrac/veltrac.h"

namespace tandrell::calls {

RemoteControlWiring::RemoteControlWiring(ue::BinaryMessenger* messenger, CallId ongoingCall) {
    if (messenger == nullptr) {
        textRoomLine("No input plugin messenger: remote control is refused");
        return;
    }
    veltrac_ = std::make_unique<veltrac::Veltrac>(messenger);
    handler_ = std::make_unique<remote_control::RemoteControlHandler>(*veltrac_);
    textRoom_ = std::make_shared<TextRoom>(*handler_, grant_, std::move(ongoingCall));
}

RemoteControlWiring::~RemoteControlWiring() {
    // The consent and the room hold the grant and the handler; they go first.
    consent_.reset();
    textRoom_.reset();
}

void RemoteControlWiring::configure(ScreenShareOptions& screen) {
    // The callback holds this, so the wiring must outlive its use. It is set even without a
    // messenger, where clearing an empty grant does nothing.
    screen.clearGrant = [this] {
        grant_.clear();
    };
    if (textRoom_) {
        screen.textRoom = textRoom_;
    }
}

std::shared_ptr<RemoteControlConsent> RemoteControlWiring::makeConsent(
    core::AuthRepository& repository, CallCubit& callCubit, ScreenShareControl& share,
    core::LoggerRepository& logger, RemoteControlConsent::Options options) {
    if (available() && !consent_) {
        // A facade given by the caller wins; otherwise the flow shares the one the handler uses.
        if (options.inputFacade == nullptr) {
            options.inputFacade = veltrac_.get();
        }
        consent_ = std::make_shared<RemoteControlConsent>(repository, callCubit, grant_, share, logger,
                                                          std::move(options));
    }
    return consent_;
}

}  // namespace tandrell::calls
