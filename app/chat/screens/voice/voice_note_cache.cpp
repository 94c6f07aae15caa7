/*
 * Turns the address of a voice note into the path of a local file. A request is answered first
 * from the paths remembered in memory, then from a file already in the folder, and last by a
 * download whose bytes are written there. File names depend on the address alone, so files of an
 * earlier run are found again. Whatever goes wrong on the way comes back as an empty result, and a
 * path is remembered only once its file has been seen with content.
 */
#include "chat/screens/voice/voice_note_cache.h"

#include "chat/screens/voice/media_request.h"
#include "core/logging/log_masking.h"
#include "platform/system/private_file.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace tandrell::chat::screens {
namespace {

// An empty file or a folder of that name counts as no entry, so the note is fetched again.
bool hasContent(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

}  // namespace

VoiceNoteCache& VoiceNoteCache::instance() {
    static VoiceNoteCache cache(platform::ui::MediaFetcher::instance());
    return cache;
}

VoiceNoteCache::VoiceNoteCache(platform::ui::MediaFetcher& fetcher, QString folder)
    : fetcher_(fetcher), folder_(std::move(folder)) {
    fetchOptions.userAgent = kMediaUserAgent;
    fetchOptions.timeLimit = kFetchTimeLimit;
}

QString VoiceNoteCache::folder() const {
    return folder_.isEmpty() ? mediaFolder() : folder_;
}

// Only the path part is looked at, in lower case: "NOTE.MP3?x=1" gives ".mp3". An invalid address
// has an empty path here and so falls through to ".m4a".
QString VoiceNoteCache::extensionFor(const QString& url) {
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char* ending : {".m4a", ".aac", ".mp3", ".opus", ".ogg", ".wav", ".flac", ".webm"}) {
        if (path.endsWith(QLatin1String(ending)))
            return QLatin1String(ending);
    }
    return QStringLiteral(".m4a");
}

QString VoiceNoteCache::fileName(const QString& url) {
    return QStringLiteral("voice_cache_") + mediaCacheKey(url) + extensionFor(url);
}

QCoro::Task<std::optional<QString>> VoiceNoteCache::prefetch(QString url) {
    if (url.isEmpty())
        co_return std::nullopt;
    // A remembered file is checked again: one that was deleted would only fail to open.
    if (auto known = paths_.find(url); known != paths_.end()) {
        if (hasContent(known->second))
            co_return known->second;
        // Forgetting the path sends this request on to download(), which looks at the disk again
        // before it fetches.
        paths_.erase(known);
    }
    auto start = [this, url] {
        return download(url);
    };
    // The first caller for an address starts the download and those that come while it runs wait
    // for the same result. Entries of a std::map stay in place when others are added, so a running
    // operation is not moved by requests for other notes.
    QCoro::Task<std::optional<QString>> shared = pending_[url].run(start);
    const std::optional<QString> path = co_await shared;
    co_return path;
}

QCoro::Task<std::optional<QString>> VoiceNoteCache::download(QString url) {
    auto alive = lifetime_.token();
    try {
        const QString target = QDir(folder()).filePath(fileName(url));
        if (hasContent(target)) {
            paths_[url] = target;
            co_return target;
        }
        QCoro::Task<QByteArray> fetching = fetcher_.fetch(QUrl(url), fetchOptions);
        const QByteArray body = co_await fetching;
        // The cache may have gone during the wait; its members are touched only after this check.
        if (alive.gone("voice note fetch"))
            co_return std::nullopt;
        if (body.isEmpty())
            co_return std::nullopt;
        // Written under a part name and renamed, so a cut-off transfer never becomes an entry.
        const QFileInfo file(target);
        platform::system::writeFileAtomically(file.absolutePath(), file.fileName(), body);
        // The file on disk decides, not the write call: paths_ takes only what a later
        // hasContent() would accept.
        if (!hasContent(target))
            co_return std::nullopt;
        paths_[url] = target;
        co_return target;
    } catch (const std::exception& e) {
        if (alive.gone("voice note fetch"))
            co_return std::nullopt;
        // Log the address only through loggableUrl(); the error text may repeat it, so that is
        // passed through withoutAddress() too.
        qDebug().noquote() << QStringLiteral("VoiceNoteCache: download failed for ") + loggableUrl(url) +
                                  QStringLiteral(" – ") +
                                  QString::fromStdString(core::withoutAddress(e.what(), url));
        co_return std::nullopt;
    }
}

}  // namespace tandrell::chat::screens
