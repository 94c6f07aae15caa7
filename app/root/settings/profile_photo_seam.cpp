/*
 * Starts the profile-photo flow for the settings screen with the logger, the session and, if there
 * is a notices cubit, a callback that hands messages to it.
 */
#include "root/settings/profile_photo_seam.h"

#include "accounts/profile_photo.h"
#include "shell/notices/ui_notification_cubit.h"

namespace tandrell::shell {

QCoro::Task<void> changeProfilePhotoFromSettings(QPointer<QWidget> context,
                                                 const SettingsServices& services) {
    if (context.isNull() || services.auth == nullptr) {
        co_return;
    }
    // `services` is a reference, so what is needed from it is copied before the co_await.
    accounts::ProfilePhotoServices photo;
    photo.logger = services.logger;
    photo.auth = services.auth;
    if (UiNotificationCubit* notices = services.notices) {
        photo.notify = [notices](const QString& type, const QString& message) {
            notices->notify(type, message);
        };
    }
    QCoro::Task<bool> changing = accounts::changeProfilePhoto(context.data(), std::move(photo));
    co_await changing;
}

}  // namespace tandrell::shell
