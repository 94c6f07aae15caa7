/*
 * Reads machine, user and system facts through Qt and the platform, and parses version text into
 * numbers.
 */
#include "platform/system/device_info.h"

#include <QtCore/QOperatingSystemVersion>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform::system {

QString DeviceInfo::computerName() {
    return QSysInfo::machineHostName();
}

QString DeviceInfo::userName() {
#ifdef Q_OS_UNIX
    // Looks up the effective user. The entry lives in storage that later calls may overwrite, so
    // the name is converted at once; USER is the fallback when there is no entry.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

OsVersion DeviceInfo::osVersion() {
#ifdef Q_OS_WIN
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    return OsVersion{current.majorVersion(), current.minorVersion(), current.microVersion()};
#else
    // Elsewhere the numbers are those of the kernel.
    return parseVersion(QSysInfo::kernelVersion());
#endif
}

int DeviceInfo::processorCores() {
    return QThread::idealThreadCount();
}

OsVersion DeviceInfo::parseVersion(const QString& text) {
    // Anchored only at the start, so "6.8.0-45-generic" gives 6, 8, 0. Missing parts capture
    // nothing and convert to 0, so "6" gives 6, 0, 0.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return {};
    }
    return OsVersion{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

}  // namespace platform::system
