#pragma once

#include "platform/ui/router.h"
#include "root/settings/settings_services.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>

namespace tandrell::shell {

// The settings' sign-out and account deletion. Both first close every route above the router's first one (the
// compact settings dialog among them), so they run on the router, not on the screen that started them, and
// show a confirmation that a tap outside does not close and that stays busy while the operation runs.

// Sign-out: after it, the confirmation and every route above the first close, the location becomes "/login"
// and the notice "Logged out successfully" shows. A failure is logged and leaves the confirmation usable.
void showLogoutDialog(QPointer<platform::ui::Router> router, const AppTheme& theme,
                      SettingsServices services);

// Deletion: the session holder reports its outcome; the confirmation closes either way.
void showDeleteAccountDialog(QPointer<platform::ui::Router> router, const AppTheme& theme,
                             SettingsServices services);

}  // namespace tandrell::shell
