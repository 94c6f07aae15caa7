/*
 * Puts one message on the clipboard and reports the outcome. copyMessageContent sends text
 * straight to the sink; for media it has resolveMediaLocalPath find or download a file for the
 * first attachment, then passes it on as image bytes or as a file. Downloads are kept in a folder
 * per address, so a repeated copy needs no second fetch. ClipboardSink holds the clipboard
 * operations as replaceable functions, and copyNotice turns the outcome into the user's text.
 */
#include "chat/screens/actions/message_copier.h"

#include "chat/screens/composer/clipboard_files.h"

#include "core/logging/log_masking.h"
#include "core/logging/logger_repository.h"
#include "platform/system/private_file.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>

namespace tandrell::chat::screens {
namespace {

// An unset, empty or missing path and a folder all give false, which lets the caller move on to
// its next source.
bool isFile(const std::optional<std::string>& path) {
    return path && !path->empty() && QFileInfo(QString::fromStdString(*path)).isFile();
}

// The cache folder of copies of one address: beside the media cache, named by the address's SHA-256.
QString copyFolder(platform::ui::MediaFetcher& fetcher, const QString& address) {
    const QString mediaFolder = QFileInfo(fetcher.cachePath(QUrl(address))).absolutePath();
    // The hex digest is 64 plain characters whatever the address contains, so it is valid as a
    // folder name, and attachments with equal names at different addresses do not overwrite each
    // other.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
    return QDir(mediaFolder).filePath(QStringLiteral("copies/") + hash);
}

// The bytes' header names an image format and a size: read without decoding the picture, which from another
// person's message may take seconds on the UI thread.
bool isImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

}  // namespace

ClipboardSink ClipboardSink::system() {
    ClipboardSink sink;
    sink.copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr)
            return false;
        clipboard->setText(text);
        return true;
    };
    // Files and images reach the clipboard the one way pastes and drops read them back.
    // Bytes of a listed type go on as they are: a file that is no image must not be offered as one.
    sink.copyImageBytes = [](const QByteArray& bytes, const QString& mimeType, const QString& name) {
        // The header test runs first and short-circuits: bytes that are no image do not reach the
        // clipboard, and the false result becomes notCopied.
        return isImage(bytes) && ClipboardFiles::copyImageBytes(bytes, mimeType, name);
    };
    sink.copyFile = &ClipboardFiles::copyFile;
    return sink;
}

// Replaces each UTF-16 unit outside the kept set, so the length stays the same: "my photo(1).png"
// becomes "my_photo_1_.png", and an emoji stored as two units becomes two underscores. Slashes are
// replaced too, which leaves a single path component, but ".." passes unchanged and is handled by
// the caller.
QString sanitizedFileName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return out;
}

// Attachment and options are held by value across the download; fetcher and logger are references
// and must outlive it. Sources are tried from cheapest to dearest: the downloaded file, the local
// file, an earlier copy, then the network.
QCoro::Task<std::optional<QString>> resolveMediaLocalPath(core::models::GetChatMessagesItemMedia attachment,
                                                          platform::ui::MediaFetcher& fetcher,
                                                          core::LoggerRepository& logger,
                                                          MediaCopyOptions options) {
    if (isFile(attachment.downloadedFilePath))
        co_return QString::fromStdString(*attachment.downloadedFilePath);
    if (isFile(attachment.localPath))
        co_return QString::fromStdString(*attachment.localPath);
    // fileUrl is used only when url is unset.
    const QString address = QString::fromStdString(attachment.url ? *attachment.url : attachment.fileUrl);
    if (address.isEmpty())
        co_return std::nullopt;
    QString name = sanitizedFileName(QString::fromStdString(attachment.name));
    // "." and ".." are names of folders, not of the file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    try {
        const QString folder = copyFolder(fetcher, address);
        const QString target = QDir(folder).filePath(name);
        // A file under this name is taken as complete without further checks. That relies on the
        // atomic write below, since a partly written file would be reused on each later copy.
        if (QFileInfo(target).isFile())
            co_return target;
        platform::ui::MediaFetchOptions fetchOptions;
        fetchOptions.timeLimit = options.timeLimit;
        QCoro::Task<QByteArray> fetching = fetcher.fetch(QUrl(address), fetchOptions);
        const QByteArray body = co_await fetching;
        // Nothing is written for an empty body, so the next attempt fetches again instead of
        // finding an empty file.
        if (body.isEmpty())
            co_return std::nullopt;
        // mkpath also succeeds when the folder already exists. Throwing sends a failure through
        // the same logging as a failed fetch or write, and the caller gets nullopt.
        if (!QDir().mkpath(folder))
            throw platform::system::PrivateFileError("the folder cannot be made");
        platform::system::writeFileAtomically(folder, name, body);
        co_return target;
    } catch (const std::exception& error) {
        logger.warning("Copy: failed to materialise media " + core::maskedLength(attachment.name) + ": " +
                       core::withoutAddress(error.what(), address));
    }
    co_return std::nullopt;
}

QCoro::Task<CopyOutcome> copyMessageContent(core::models::GetChatMessagesItem message, ClipboardSink sink,
                                            platform::ui::MediaFetcher& fetcher,
                                            core::LoggerRepository& logger, MediaCopyOptions options) {
    if (message.messageType == "text") {
        co_return sink.copyText(QString::fromStdString(message.content)) ? CopyOutcome::textCopied
                                                                         : CopyOutcome::notCopied;
    }
    if (message.messageType != "media" || !message.media || message.media->empty())
        co_return CopyOutcome::nothing;
    // Only the first attachment is copied, even when the message has several.
    const core::models::GetChatMessagesItemMedia first = message.media->front();
    QCoro::Task<std::optional<QString>> resolving = resolveMediaLocalPath(first, fetcher, logger, options);
    const std::optional<QString> path = co_await resolving;
    if (!path)
        co_return CopyOutcome::noLocalFile;
    const QString name = QString::fromStdString(first.name);
    // Images go on as bytes, other types as a file. An image that cannot be read or is refused by
    // the sink ends as notCopied; there is no second try as a file. The sink receives the
    // attachment's own name, not the sanitized one used on disk.
    if (first.type == "image") {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            co_return CopyOutcome::notCopied;
        const QByteArray bytes = file.readAll();
        co_return sink.copyImageBytes(bytes, QString::fromStdString(first.mimeType), name)
            ? CopyOutcome::imageCopied
            : CopyOutcome::notCopied;
    }
    co_return sink.copyFile(*path, name) ? CopyOutcome::fileCopied : CopyOutcome::notCopied;
}

// messageCopied arrives already looked up, while translate is called only for the outcome at hand.
// For nothing the result is an empty string, which the caller takes as no notice.
QString copyNotice(CopyOutcome outcome, const std::function<QString(const QString&)>& translate,
                   const QString& messageCopied) {
    switch (outcome) {
        case CopyOutcome::textCopied:
            return messageCopied;
        case CopyOutcome::imageCopied:
            return translate(QStringLiteral("imageCopiedToClipboard"));
        case CopyOutcome::fileCopied:
            return translate(QStringLiteral("fileCopiedToClipboard"));
        case CopyOutcome::noLocalFile:
            return QStringLiteral("Failed to copy file");
        case CopyOutcome::notCopied:
            return translate(QStringLiteral("failedToCopyFile"));
        case CopyOutcome::nothing:
            break;
    }
    return {};
}

}  // namespace tandrell::chat::screens
