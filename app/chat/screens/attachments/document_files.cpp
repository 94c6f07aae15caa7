#include "chat/screens/attachments/document_files.h"

#include "chat/screens/voice/media_request.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace tandrell::chat::screens {

QString DocumentFiles::sanitizedName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        if (!kept)
            c = u'_';
    }
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        safe = QStringLiteral("document");
    return safe;
}

QString DocumentFiles::target(const QString& url, const QString& name, const QString& folder) {
    const QDir root(folder.isEmpty() ? mediaFolder() : folder);
    return root.filePath(QStringLiteral("documents/") + mediaCacheKey(url) + u'/' + sanitizedName(name));
}

bool DocumentFiles::isExecutable(const QString& path) {
    static const char* const kinds[] = {"exe", "msi", "bat", "cmd", "scr", "ps1",    "vbs",
                                        "js",  "jar", "lnk", "reg", "hta", "desktop"};
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    for (const char* kind : kinds) {
        if (suffix == QLatin1String(kind))
            return true;
    }
    return file.isFile() && file.isExecutable();
}

QString DocumentFiles::badge(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringLiteral("FILE") : name.mid(dot + 1).toUpper();
}

}  // namespace tandrell::chat::screens
