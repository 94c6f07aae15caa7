#pragma once

#include "root/settings/developer_access.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

class AppConfigurationCubit;
class UiNotificationCubit;

// What the settings screen works with; the holders outlive every screen.
struct SettingsServices {
    accounts::AuthCubit* auth = nullptr;
    AppConfigurationCubit* configuration = nullptr;
    UiNotificationCubit* notices = nullptr;
    core::LoggerRepository* logger = nullptr;
    std::optional<QString> developerAccessCode = buildDeveloperAccessCode();
    // Picks, crops and uploads a new photo; the profile-photo flow when not set.
    std::function<QCoro::Task<void>(QPointer<QWidget> context)> changeProfilePhoto;
};

}  // namespace tandrell::shell
