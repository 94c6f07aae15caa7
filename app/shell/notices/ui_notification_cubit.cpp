/*
 * Turns a notice's type into a colour, hands the finished message to the nearest host and then
 * resets the published state.
 */
#include "shell/notices/ui_notification_cubit.h"

#include "platform/ui/floating_notice_host.h"
#include "shell/notices/app_snack_bar.h"

namespace tandrell::shell {

QColor UiNotificationCubit::colorForType(const QString& type) {
    if (type == QLatin1String("error")) {
        return QColor::fromRgba(0xFFF44336);
    }
    if (type == QLatin1String("success")) {
        return QColor::fromRgba(0xFF4CAF50);
    }
    if (type == QLatin1String("info")) {
        return QColor::fromRgba(0xFF2196F3);
    }
    return QColor::fromRgba(0xFF9E9E9E);
}

void UiNotificationCubit::showSnackbar(const QWidget* context, const QString& type, const QString& message) {
    // With no host around `context` the message is dropped, but the state is still emptied below.
    if (auto* host = platform::ui::FloatingNoticeHost::of(context)) {
        host->show(appSnackBar(message, colorForType(type), snackBarDuration_));
    }
    // The listener in NotificationFrame ignores empty states, so publishing from within its own
    // callback does not start a loop.
    publish(UiNotificationState{});
}

}  // namespace tandrell::shell
