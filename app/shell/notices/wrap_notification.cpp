/*
 * Puts a page inside a frame that has its own message host and forwards non-empty notices from the
 * cubit to that host.
 */
#include "shell/notices/wrap_notification.h"

#include "platform/ui/floating_notice_host.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

NotificationFrame::NotificationFrame(QWidget* child, UiNotificationCubit& cubit, QWidget* parent)
    : QWidget(parent), notices_(new platform::ui::FloatingNoticeHost(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Becomes null when the frame is destroyed, so a delivery that arrives late does nothing. The
    // cubit is held by plain pointer and must outlive the frame.
    QPointer<NotificationFrame> self = this;
    UiNotificationCubit* holder = &cubit;
    subscription_ = cubit.listen([self, holder](const UiNotificationState& state) {
        if (self && !state.isEmpty()) {
            holder->showSnackbar(self, state.type, state.message);
        }
    });
}

NotificationFrame* wrapNotification(QWidget* child, UiNotificationCubit& cubit) {
    return new NotificationFrame(child, cubit);
}

}  // namespace tandrell::shell
