#pragma once

#include "platform/async/lifetime.h"
#include "platform/async/shared_operation.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <optional>

namespace tandrell::chat::screens {

// Fetches each remote audio file once into the private temporary folder ("voice_cache_" + the SHA-256 of the
// address + its audio extension), so that playback starts from a local file. Concurrent prefetches of one
// address share one fetch; a failure is not remembered; a remembered file that has gone or is empty is
// fetched again. Files are never evicted. Used from the UI thread.
class VoiceNoteCache {
public:
    static constexpr std::chrono::milliseconds kFetchTimeLimit{120'000};

    static VoiceNoteCache& instance();
    // An empty folder means the private temporary folder.
    explicit VoiceNoteCache(platform::ui::MediaFetcher& fetcher, QString folder = {});

    // The path of a complete local copy of `url`, or none. Never fails.
    QCoro::Task<std::optional<QString>> prefetch(QString url);
    // The cache file's name for an address.
    static QString fileName(const QString& url);
    // The address path's audio extension (".m4a", ".aac", ".mp3", ".opus", ".ogg", ".wav", ".flac", ".webm"),
    // else ".m4a".
    static QString extensionFor(const QString& url);

    platform::ui::MediaFetchOptions fetchOptions;

private:
    QCoro::Task<std::optional<QString>> download(QString url);
    QString folder() const;

    platform::ui::MediaFetcher& fetcher_;
    QString folder_;
    std::map<QString, QString> paths_;
    std::map<QString, platform::async::SharedOperation<std::optional<QString>>> pending_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
