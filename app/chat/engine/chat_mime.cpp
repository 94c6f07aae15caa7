/*
 * Sorts attachments by path and MIME type: a path gives a type by its extension, a type gives one
 * of five coarse kinds, and a path gives the bare file name.
 */
#include "chat/engine/chat_mime.h"

#include <QMimeDatabase>
#include <QtGlobal>

#include <algorithm>

#include <array>
#include <string_view>

namespace tandrell::chat {

std::string mimeTypeOfPath(const QString& path) {
    static const QMimeDatabase database;
    // Matches on the name alone, so the file isn't opened.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The default type is Qt's answer for an unknown extension.
    if (!type.isValid() || type.isDefault()) {
        return kUnknownMimeType;
    }
    return type.name().toStdString();
}

std::string resolveFileType(const std::string& mimeType) {
    static constexpr std::array<std::string_view, 8> kDocuments = {
        "application/pdf",
        "application/msword",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.ms-excel",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.ms-powerpoint",
        "application/vnd.openxmlformats-officedocument.presentationml.presentation",
        "text/plain"};
    for (const char* prefix : {"image", "video", "audio"}) {
        // The slash makes the whole top-level type match: "image/png" gives "image".
        if (mimeType.starts_with(std::string(prefix) + "/")) {
            return prefix;
        }
    }
    for (std::string_view document : kDocuments) {
        // Exact match, so "text/plain; charset=utf-8" ends up as "other".
        if (mimeType == document) {
            return "document";
        }
    }
    return "other";
}

QString attachmentNameOf(const QString& path) {
#ifdef Q_OS_WIN
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
    // With no separator, cut is -1 and the path is already the name.
    return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace tandrell::chat
