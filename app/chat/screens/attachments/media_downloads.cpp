/*
 * Writes pictures and videos into a folder under a fresh, time-based name. save() takes bytes and
 * copy() takes a file, but both fill a hidden temporary file in the target folder and then call
 * place(), which renames it to the first free name. Errors are thrown; the temporary file then
 * removes itself. The extension comes from the caller, who can get it from the two helpers at the
 * end.
 */
#include "chat/screens/attachments/media_downloads.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtGui/QImageReader>

#include <stdexcept>

namespace tandrell::chat::screens {
namespace {

constexpr int kMaximumNameTries = 1000;

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// Moves the written part to the first free name; a rename never replaces an existing file.
QString place(QTemporaryFile& part, const QString& folder, const QString& extension) {
    // Taken once, so only the number changes between tries: 1700000000000.jpg, then
    // 1700000000000-1.jpg, up to -999.
    const QString stem = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < kMaximumNameTries; ++i) {
        const QString name = i == 0 ? stem + extension : stem + u'-' + QString::number(i) + extension;
        const QString target = QDir(folder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        part.close();
        // The name can be taken between the check above and this call; the rename then fails and
        // the loop tries the next number.
        if (part.rename(target)) {
            // Without this the destructor of QTemporaryFile would delete the file under its new
            // name.
            part.setAutoRemove(false);
            // QTemporaryFile creates its file for the owner alone; this lets other users read the
            // saved one.
            QFile::setPermissions(target,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            return target;
        }
    }
    fail(QStringLiteral("No free name in ") + folder);
}

QTemporaryFile& openPart(QTemporaryFile& part) {
    if (!part.open())
        fail(QStringLiteral("Cannot write in ") + QFileInfo(part.fileTemplate()).absolutePath());
    return part;
}

}  // namespace

std::optional<QString> MediaDownloads::folder(const QString& override) {
    const QString dir =
        override.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : override;
    // mkpath also succeeds for a folder that already exists, so none is returned only when there
    // is no location or it cannot be made.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return std::nullopt;
    return dir;
}

QString MediaDownloads::save(const QString& folder, const QByteArray& bytes, const QString& extension) {
    // Made in the target folder itself, so the rename stays on one file system and moves no data.
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".saving-XXXXXX.part")));
    openPart(part);
    // Writes are buffered, so a full disk may show only at the flush, which therefore comes before
    // the rename.
    if (part.write(bytes) != bytes.size() || !part.flush())
        fail(QStringLiteral("Cannot write ") + part.fileName());
    return place(part, folder, extension);
}

QString MediaDownloads::copy(const QString& folder, const QString& source, const QString& extension) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read ") + source);
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".saving-XXXXXX.part")));
    openPart(part);
    // One mebibyte at a time, so a long video is never held in memory whole.
    constexpr qint64 kChunk = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(kChunk);
        // An empty chunk alone is not an error; only together with the file's error state does it
        // end the copy.
        if (chunk.isEmpty() && input.error() != QFile::NoError)
            fail(QStringLiteral("Cannot read ") + source);
        if (part.write(chunk) != chunk.size())
            fail(QStringLiteral("Cannot write ") + part.fileName());
    }
    if (!part.flush())
        fail(QStringLiteral("Cannot write ") + part.fileName());
    return place(part, folder, extension);
}

QString MediaDownloads::imageExtension(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Qt reports JPEG as "jpeg", which is not in the list and reaches ".jpg" through the fallback.
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    for (const char* known : {"png", "gif", "webp", "bmp"}) {
        if (format == known)
            return u'.' + QString::fromLatin1(known);
    }
    return QStringLiteral(".jpg");
}

QString MediaDownloads::videoExtension(const QString& path) {
    // Only the part after the last dot counts: "clip.final.MOV" gives ".mov".
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral(".mp4") : u'.' + suffix;
}

}  // namespace tandrell::chat::screens
