/*
 * Turns a video's address into a path on disk, fetching the file only when no copy with content is
 * there. download() leads: completeCopy() looks for a file named after the address,
 * resolveExtension() settles the ending of a new one, and the fetcher writes it. Lookup and
 * writing must build the name from the same prefix and key, or copies are never found again. Both
 * coroutines take their strings by value, since a reference could dangle across a wait.
 */
#include "chat/screens/attachments/video_cache.h"

#include "chat/screens/voice/media_request.h"
#include "core/logging/log_masking.h"
#include "platform/async/completion.h"
#include "platform/ui/link_guard.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace tandrell::chat::screens {
namespace {

const QString kPrefix = QStringLiteral("video_cache_");

// An empty file counts as no copy, both in the lookup and after a fetch.
bool hasContent(const QFileInfo& file) {
    return file.isFile() && file.size() > 0;
}

}  // namespace

VideoCache::VideoCache(platform::ui::MediaFetcher& fetcher, QString folder)
    : fetcher_(fetcher), folder_(std::move(folder)) {
    // These are defaults for fetches alone: download() copies them at each call, and the type
    // request has its own time limit.
    fetchOptions.userAgent = kMediaUserAgent;
    fetchOptions.timeLimit = kFetchTimeLimit;
    fetchOptions.maximumBytes = kMaximumBytes;
}

QString VideoCache::folder() const {
    return folder_.isEmpty() ? mediaFolder() : folder_;
}

// Parameters and case are ignored: "Video/MP4; codecs=x" is looked up as "video/mp4" and gives
// ".mp4". A missing or general type gives nothing, which sends the caller to the address instead.
std::optional<QString> VideoCache::extensionFromMime(const QString& contentType) {
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    static const std::pair<const char*, const char*> table[] = {
        {"video/webm", ".webm"},      {"video/mp4", ".mp4"},       {"application/mp4", ".mp4"},
        {"video/x-m4v", ".mp4"},      {"video/quicktime", ".mov"}, {"video/x-msvideo", ".avi"},
        {"video/x-matroska", ".mkv"},
    };
    for (const auto& [mime, extension] : table) {
        if (type == QLatin1String(mime))
            return QString::fromLatin1(extension);
    }
    return std::nullopt;
}

// Looks at the path alone, so a query cannot hide the ending: "clip.MOV?size=2" gives ".mov". An
// invalid address or an ending not listed gives ".mp4".
QString VideoCache::extensionFromUrlPath(const QString& url) {
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char* ending : {".webm", ".mov", ".mkv", ".m4v"}) {
        if (path.endsWith(QLatin1String(ending)))
            return QString::fromLatin1(ending);
    }
    return QStringLiteral(".mp4");
}

// The ending is unknown before the server is asked, so the search takes any. The dot closing the
// stem keeps a key from matching a longer one that starts with it.
std::optional<QString> VideoCache::completeCopy(const QString& url) const {
    const QDir dir(folder());
    const QString stem = kPrefix + mediaCacheKey(url) + u'.';
    for (const QFileInfo& file : dir.entryInfoList({stem + u'*'}, QDir::Files)) {
        if (hasContent(file))
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

// Asks for the headers only and falls back to the address whenever they do not settle the type.
// After the wait it reads no member, just its own copies and the reply.
QCoro::Task<QString> VideoCache::resolveExtension(QString url) {
    const QUrl address(url);
    if (!platform::ui::isFetchableUrl(address))
        co_return extensionFromUrlPath(url);
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kMediaUserAgent));
    request.setTransferTimeout(int(kHeadTimeLimit.count()));
    QPointer<QNetworkReply> reply = fetcher_.network().head(request);
    platform::async::Completion<void> ended;
    QObject::connect(reply, &QNetworkReply::finished, [ended]() mutable { ended.succeed(); });
    // A reply deleted before it finishes would otherwise leave the coroutine waiting forever. In a
    // normal run both signals fire, the second one after deleteLater().
    QObject::connect(reply, &QObject::destroyed, [ended]() mutable { ended.succeed(); });
    QCoro::Task<void> waiting = ended.wait();
    co_await waiting;
    if (!reply)
        co_return extensionFromUrlPath(url);
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply without an HTTP status, or with a server error, says nothing about the file. A 404
    // with "text/html" passes this test but is not in the table, so it too ends at the address.
    if (status.isValid() && status.toInt() < 500) {
        const auto fromType = extensionFromMime(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        if (fromType)
            co_return *fromType;
    }
    co_return extensionFromUrlPath(url);
}

QCoro::Task<std::optional<QString>> VideoCache::download(QString url, Progress progress) {
    // Taken before the first wait. After each one it must be asked before a member is touched,
    // because the cache may have been destroyed meanwhile.
    auto alive = lifetime_.token();
    try {
        if (const auto copy = completeCopy(url))
            co_return copy;
        QCoro::Task<QString> resolving = resolveExtension(url);
        const QString extension = co_await resolving;
        if (alive.gone("video cache type"))
            co_return std::nullopt;
        const QFileInfo target(QDir(folder()).filePath(kPrefix + mediaCacheKey(url) + extension));
        // A copy, so this call's progress callback does not stay behind in the shared options.
        platform::ui::MediaFetchOptions options = fetchOptions;
        options.progress = std::move(progress);
        // Written under a part name and renamed, so a cut-off transfer never becomes a cache entry.
        QCoro::Task<void> fetching =
            fetcher_.fetchToFile(QUrl(url), target.absolutePath(), target.fileName(), std::move(options));
        co_await fetching;
        // A file already written stays on disk here, and a later lookup can return it.
        if (alive.gone("video fetch"))
            co_return std::nullopt;
        if (!hasContent(QFileInfo(target.absoluteFilePath()))) {
            QFile::remove(target.absoluteFilePath());
            co_return std::nullopt;
        }
        co_return target.absoluteFilePath();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("VideoPreview: download failed – ") +
                                  QString::fromStdString(core::withoutAddress(e.what(), url));
        // Failures reach the caller as an empty result, not as an exception.
        co_return std::nullopt;
    }
}

}  // namespace tandrell::chat::screens
