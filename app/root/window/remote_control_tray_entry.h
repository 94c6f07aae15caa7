#pragma once

namespace tandrell::calls {
class RemoteControlConsent;
}  // namespace tandrell::calls

namespace tandrell::shell {

class DesktopTray;

// The tray offers "stop remote control" while the user's grant stands; the entry ends remote control as the
// foreground notification's stop would.
void followRemoteControl(DesktopTray& tray, calls::RemoteControlConsent& consent);

}  // namespace tandrell::shell
