/*
 * Shows an info notice that changing the profile photo is still to come, or does nothing without a
 * notices service, and finishes without ever suspending.
 */
#include "shell/settings/profile_photo_seam.h"

#include "shell/i18n/translations.h"
#include "shell/notices/ui_notification_cubit.h"

namespace tandrell::shell {

QCoro::Task<void> changeProfilePhotoFromSettings(QPointer<QWidget> context, const SettingsServices& services) {
    if (services.notices != nullptr) {
        services.notices->notify(QStringLiteral("info"),
                                 I18nContextX::t(context.data(), QStringLiteral("profilePhotoComingSoon")));
    }
    co_return;
}

}  // namespace tandrell::shell
