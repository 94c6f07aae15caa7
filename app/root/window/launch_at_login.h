#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/system/login_item.h"

namespace tandrell::shell {

inline constexpr std::chrono::milliseconds kLaunchAtLoginLimit{8000};
inline constexpr const char* kDefaultLoginItemName = "Tandrell";
inline constexpr const char* kStorePackageFamilyName = "BrovixLTD.Tandrell";

struct LaunchAtLoginSetup {
    // Made and used on a worker thread, so a slow system store never holds up the event loop.
    std::function<std::unique_ptr<platform::system::LoginItem>()> makeItem;
    QString appName;  // empty: the default name
    QString appPath;
    bool storePackage = false;  // installed from the store package
    std::chrono::milliseconds limit = kLaunchAtLoginLimit;
};

// This system's login item (the Run key on Windows, an autostart entry elsewhere) for the running program,
// named as the package information says.
LaunchAtLoginSetup defaultLaunchAtLoginSetup();

// Registers the login item unless it is already enabled, within the limit. Never fails: a time-out or a
// failure is printed and start-up goes on without it.
QCoro::Task<void> ensureLaunchAtLoginEnabled();
QCoro::Task<void> ensureLaunchAtLoginEnabled(LaunchAtLoginSetup setup);

// The steps themselves, on the calling thread. The package family name goes to the item only for an
// installation from the store package.
void ensureLaunchAtStartup(platform::system::LoginItem& item, const QString& appName, const QString& appPath,
                           bool storePackage = false);

}  // namespace tandrell::shell
