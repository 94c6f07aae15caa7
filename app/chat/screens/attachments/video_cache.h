#pragma once

#include "platform/async/lifetime.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tandrell::chat::screens {

// Fetches remote videos once into the private temporary folder as "video_cache_" + the SHA-256 of the address
// + an extension from the server's content type (asked with HEAD), else from the address path. The body goes
// to the file as it arrives (never whole in memory), under the name only once complete. A complete cached
// file is used before any request, so videos play offline. Never evicted. Used from the UI thread.
class VideoCache {
public:
    static constexpr std::chrono::milliseconds kFetchTimeLimit{300'000};
    static constexpr std::chrono::milliseconds kHeadTimeLimit{30'000};
    static constexpr qint64 kMaximumBytes = 2LL * 1024 * 1024 * 1024;

    // An empty folder means the private temporary folder.
    explicit VideoCache(platform::ui::MediaFetcher& fetcher, QString folder = {});

    // Told as the body arrives: the bytes so far and the announced length, -1 when there is none.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // The path of a complete local copy, or none (the failure is printed).
    QCoro::Task<std::optional<QString>> download(QString url, Progress progress = {});

    // ".webm", ".mp4", ".mov", ".avi", ".mkv" for the video types of a content-type header; none otherwise.
    static std::optional<QString> extensionFromMime(const QString& contentType);
    // ".webm", ".mov", ".mkv" or ".m4v" by the address path's ending (any case), else ".mp4".
    static QString extensionFromUrlPath(const QString& url);

    platform::ui::MediaFetchOptions fetchOptions;

private:
    QCoro::Task<QString> resolveExtension(QString url);
    std::optional<QString> completeCopy(const QString& url) const;
    QString folder() const;

    platform::ui::MediaFetcher& fetcher_;
    QString folder_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
