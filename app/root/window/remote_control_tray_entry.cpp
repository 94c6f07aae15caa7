/*
 * Keeps the tray's remote-control entry in step with the user's consent: grant changes flow to the
 * tray, and the entry's stop action flows back to the consent.
 */
#include "root/window/remote_control_tray_entry.h"

#include "calls/control/remote_control_consent.h"
#include "platform/async/spawn.h"
#include "root/window/desktop_tray.h"

#include <QPointer>

namespace tandrell::shell {

void followRemoteControl(DesktopTray& tray, calls::RemoteControlConsent& consent) {
    // The tray may keep the stop action longer than the consent lives; the pointer is null by then
    // and the action does nothing.
    QPointer<calls::RemoteControlConsent> guarded = &consent;
    QObject::connect(&consent, &calls::RemoteControlConsent::grantChanged, &tray,
                     [&tray](bool granted) { tray.setRemoteControlGranted(granted); });
    // The signal tells of changes only, so the present state is passed on once here.
    tray.setRemoteControlGranted(consent.granted());
    tray.setRemoteControlStop([guarded] {
        if (guarded) {
            platform::async::spawn(
                guarded->stopRemoteAccess(calls::RemoteControlConsent::kStoppedFromForeground),
                "[Tray] stop remote control");
        }
    });
}

}  // namespace tandrell::shell
