#pragma once

#include "root/settings/settings_services.h"

namespace tandrell::shell {

// The settings screen's way into the profile-photo flow (pick, crop square, upload): completes when the new
// picture is in the session or the user cancelled; failures go to the caller.
QCoro::Task<void> changeProfilePhotoFromSettings(QPointer<QWidget> context, const SettingsServices& services);

}  // namespace tandrell::shell
