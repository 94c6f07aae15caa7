#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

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
    // Loopback, private and link-local addresses are refused unless this is set: before the first request
    // and before each redirect is followed, the name is resolved and refused when any of its addresses is
    // such, and the request goes to the address that was checked (the name still in the Host header and the
    // TLS name), so a second lookup cannot lead elsewhere.
    bool allowPrivateHosts = true;
    // Tests only: private endpoints that a fetch refusing private hosts may still reach (the test's own
    // server), each by address and port.
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
    };
    std::vector<Endpoint> reachablePrivateEndpoints;
    QByteArray userAgent;  // empty: the network stack's own
    // Told as the body arrives: the bytes so far and the announced length, -1 when there is none.
    std::function<void(qint64 received, qint64 total)> progress;
};

// The one fetcher of chat media: plain GET requests of http and https addresses outside the API client (no
// session header, no cookies kept or sent), redirects followed one checked hop at a time and never to a less
// safe scheme, bodies capped, files cached in a folder of this user's only under names made from the SHA-256
// of the address, written atomically. Used from the UI thread.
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
    // The body of `url` written to `directory`/`name` as it arrives, never held whole; the file takes the
    // name in one step once complete, so a cut-off transfer leaves nothing under it. Throws MediaFetchError.
    QCoro::Task<void> fetchToFile(QUrl url, QString directory, QString name, MediaFetchOptions options = {});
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
