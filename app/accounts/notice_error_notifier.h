#pragma once

#include "core/api/api_error_notices.h"
#include "shell/notices/ui_notification_cubit.h"

namespace tandrell::accounts {

// Sends the session holder's error notices to the application's notice channel.
class NoticeErrorNotifier : public core::ErrorNotifier {
public:
    explicit NoticeErrorNotifier(shell::UiNotificationCubit& notices) : notices_(notices) {}
    void notify(const QString& type, const QString& message) override { notices_.notify(type, message); }

private:
    shell::UiNotificationCubit& notices_;
};

}  // namespace tandrell::accounts
