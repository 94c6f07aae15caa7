#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace platform::ui {

// A fetch that was refused or failed: a scheme or host not allowed, a transport error, an error status,
// a body over its cap, too many redirects or the time limit.
class MediaFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MediaFetchOptions {
    static constexpr qint64 kDefaultMaximumBytes = 100LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{60'000};
    static constexpr int kDefaultMaximumRedirects = 5;

    qint64 maximumBytes = kDefaultMaximumBytes;
    std::chrono::milliseconds timeLimit = kDefaultTimeLimit;
    int maximumRedirects = kDefaultMaximumRedirects;
    // Loopback, private and link-local hosts are refused, at the start and at every redirect, unless this is
    // set.
    bool allowPrivateHosts = true;
    QByteArray userAgent;  // empty: the network stack's own
};

// The one fetcher of chat media: plain GET requests of http and https addresses outside the API client (no
// session header, no cookies kept or sent), bodies capped, files cached in a folder of this user's only under
// names made from the SHA-256 of the address, written atomically. Used from the UI thread.
class MediaFetcher {
public:
    static MediaFetcher& instance();

    // An empty folder means the private temporary folder's "media" folder, made on first use.
    explicit MediaFetcher(QString cacheFolder = {});
    ~MediaFetcher();
    MediaFetcher(const MediaFetcher&) = delete;
    MediaFetcher& operator=(const MediaFetcher&) = delete;

    // The body of `url`; throws MediaFetchError.
    QCoro::Task<QByteArray> fetch(QUrl url, MediaFetchOptions options = {});
    // The cached file of `url`, fetched first when it is not there; throws MediaFetchError.
    QCoro::Task<QString> fetchToCache(QUrl url, MediaFetchOptions options = {});

    // Where `url` is cached: the SHA-256 of its text in hex, and its extension when that is a short
    // run of letters and digits.
    QString cachePath(const QUrl& url);
    static QString cacheName(const QUrl& url);
    QNetworkAccessManager& network();

private:
    QString folder();

    QString cacheFolder_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace platform::ui
