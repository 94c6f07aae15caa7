/*
 * Describes a floating message as a plain value: the caller picks text, background and duration,
 * the rest of the look is fixed here, and showing it is left to a FloatingNoticeHost.
 */
#include "shell/notices/app_snack_bar.h"

namespace tandrell::shell {

platform::ui::FloatingNotice appSnackBar(const QString& message, const QColor& backgroundColor,
                                         std::chrono::milliseconds duration) {
    platform::ui::FloatingNotice notice;
    notice.message = message;
    notice.background = backgroundColor;
    notice.textColor = Qt::white;
    notice.fontPixelSize = 14;
    notice.cornerRadius = 8;
    notice.duration = duration;
    return notice;
}

}  // namespace tandrell::shell
