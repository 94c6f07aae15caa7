#pragma once

#include "platform/ui/floating_notice_host.h"
#include "shell/notices/ui_notification_cubit.h"

#include <QtWidgets/QWidget>

namespace tandrell::shell {

// The outermost frame's notice listener: holds `child`, is the floating-message area of the window,
// and shows every published notice whose type and message are both non-empty.
class NotificationFrame : public QWidget {
    Q_OBJECT
public:
    NotificationFrame(QWidget* child, UiNotificationCubit& cubit, QWidget* parent = nullptr);

    platform::ui::FloatingNoticeHost* notices() const { return notices_; }

private:
    platform::ui::FloatingNoticeHost* notices_;
    platform::state::Subscription subscription_;
};

NotificationFrame* wrapNotification(QWidget* child, UiNotificationCubit& cubit);

}  // namespace tandrell::shell
