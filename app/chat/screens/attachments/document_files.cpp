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

bool DocumentFiles::mayOpen(const QString& path) {
    // Formats that carry no code of their own and open in a viewer; the macro-enabled office formats and
    // the older binary ones stay out. Windows picks a file's program by what follows the last dot, so a
    // name like "report.pdf." or "report.pdf " is another type there and stays out too.
    static const char* const documents[] = {
        "pdf", "txt", "md",   "log", "csv",  "docx", "xlsx", "pptx", "zip",   // documents
        "png", "jpg", "jpeg", "gif", "bmp",  "webp", "tif",  "tiff", "heic",  // pictures
        "mp3", "wav", "ogg",  "oga", "opus", "m4a",  "aac",  "flac",          // sound
        "mp4", "m4v", "mov",  "avi", "mkv",  "webm", "wmv",  "mpeg", "mpg",   // video
    };
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable())
        return false;
    const QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QString suffix = name.mid(dot + 1);
    for (const char* kind : documents) {
        if (suffix.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString DocumentFiles::badge(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringLiteral("FILE") : name.mid(dot + 1).toUpper();
}

}  // namespace tandrell::chat::screens
