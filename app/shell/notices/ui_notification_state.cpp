#include "shell/notices/ui_notification_state.h"

namespace tandrell::shell {

QString UiNotificationState::toString() const {
    return QStringLiteral("UiNotificationState(type: ") + type + QStringLiteral(", message: ") + message +
           QLatin1Char(')');
}

std::size_t qHash(const UiNotificationState& state, std::size_t seed) noexcept {
    // The type's own identity goes in first, so a notice never hashes like its bare fields.
    return qHashMulti(seed, QLatin1String("UiNotificationState"), state.type, state.message);
}

}  // namespace tandrell::shell
