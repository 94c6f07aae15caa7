#pragma once

#include <QCoro/QCoroTask>

#include <string>

namespace tandrell::calls {

// The phone-call notification bridge of other platforms; here every call completes at once.
class TelecomChannel {
public:
    static TelecomChannel& instance();

    QCoro::Task<void> setCallNotificationTheme(bool dark);
    QCoro::Task<void> cancelIncomingCallFsi(std::string pushState, std::string uuid);
};

}  // namespace tandrell::calls
