/*
 * Finds the per-user data directory and decides whether a path lies below a root, first by text
 * alone and then with links resolved.
 */
#include "platform/system/application_support_directory.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace platform::system {

QString ApplicationSupportDirectory::path() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A relative location would change meaning with the working directory.
    if (location.isEmpty() || QDir::isRelativePath(location)) {
        throw ApplicationSupportError("The system names no application-support directory for this user");
    }
    return QDir::cleanPath(location);
}

bool ApplicationSupportDirectory::contains(const QString& root, const QString& candidate) {
    if (root.isEmpty() || candidate.isEmpty() || QDir::isRelativePath(root) ||
        QDir::isRelativePath(candidate)) {
        return false;
    }
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanCandidate = QDir::cleanPath(candidate);
    // The trailing slash keeps "/data/apple" from counting as below "/data/app"; a root of "/"
    // already has one.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    return cleanCandidate.size() > prefix.size() && cleanCandidate.startsWith(prefix, kCase);
}

bool ApplicationSupportDirectory::containsResolved(const QString& root, const QString& candidate) {
    if (!contains(root, candidate)) {
        return false;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return true;  // nothing below a missing root exists yet
    }
    // The deepest part of the path that exists decides where a creation or deletion would land.
    QString existing = QDir::cleanPath(candidate);
    // Climbs until something exists: for "/r/a/b" with only "/r" present it ends at "/r". The
    // second condition stops at the top, where a path is its own parent.
    while (!QFileInfo::exists(existing) && QFileInfo(existing).path() != existing) {
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // Equality is accepted because the climb may end at the root itself, when nothing of the
    // candidate exists below it yet.
    return canonical == canonicalRoot || contains(canonicalRoot, canonical);
}

}  // namespace platform::system
