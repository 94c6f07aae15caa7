/*
 * Returns three values compiled in from build macros. Each macro must expand to a string literal,
 * because QStringLiteral builds its data at compile time; an undefined one stops the build.
 */
#include "core/device/package_info.h"

#ifndef TANDRELL_APP_NAME
#error "TANDRELL_APP_NAME must name the application"
#endif
#ifndef TANDRELL_APP_VERSION
#error "TANDRELL_APP_VERSION must name the application's version"
#endif
#ifndef TANDRELL_BUILD_NUMBER
#error "TANDRELL_BUILD_NUMBER must name the application's build number"
#endif

namespace tandrell::core {

QString PackageInfo::appName() {
    return QStringLiteral(TANDRELL_APP_NAME);
}

QString PackageInfo::version() {
    return QStringLiteral(TANDRELL_APP_VERSION);
}

QString PackageInfo::buildNumber() {
    return QStringLiteral(TANDRELL_BUILD_NUMBER);
}

}  // namespace tandrell::core
