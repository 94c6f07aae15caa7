#pragma once

#include "platform/state/state_holder.h"
#include "shell/notices/app_snack_bar.h"
#include "shell/notices/ui_notification_state.h"

#include <QtGui/QColor>

#include <chrono>

class QWidget;

namespace tandrell::shell {

// The application-wide channel of notices: producers publish, one listener above all routes shows.
class UiNotificationCubit : public platform::state::StateHolder<UiNotificationState> {
public:
    // `snackBarDuration`: how long each floating message stays up.
    explicit UiNotificationCubit(std::chrono::milliseconds snackBarDuration = kSnackBarDuration)
        : StateHolder(UiNotificationState{}), snackBarDuration_(snackBarDuration) {}

    void notify(const QString& type, const QString& message) { publish(UiNotificationState{type, message}); }
    // Shows the floating message in the nearest floating-message area of `context`, then publishes
    // the empty state so the same notice can be shown again later.
    void showSnackbar(const QWidget* context, const QString& type, const QString& message);

    // Red for "error", green for "success", blue for "info", grey for anything else.
    static QColor colorForType(const QString& type);

private:
    std::chrono::milliseconds snackBarDuration_;
};

}  // namespace tandrell::shell
