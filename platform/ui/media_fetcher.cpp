/*
 * Downloads a body over http or https into memory, a file or the cache. All the public fetches run
 * through transfer, which loops over hops: requestFor checks the address and builds the request,
 * hop sends it and passes the body to a sink, and a redirect starts the next round. One deadline
 * and one byte count span the whole loop. Inside a hop, signal handlers cannot throw to the
 * caller, so they record a refusal and abort the reply, and the coroutine throws once the reply
 * has ended.
 */
#include "platform/ui/media_fetcher.h"

#include "platform/async/completion.h"
#include "platform/async/time_limit.h"
#include "platform/system/private_file.h"
#include "platform/ui/link_guard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <optional>

namespace platform::ui {
namespace {

// Keeps no cookie and sends none.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

std::string text(const QString& s) {
    return s.toStdString();
}

using Sink = std::function<void(const QByteArray&)>;
using Clock = std::chrono::steady_clock;

// requestFor calls this for each hop, so a redirect to another scheme, such as file or ftp, fails
// here before anything is sent.
void checkScheme(const QUrl& url) {
    if (!isFetchableUrl(url))
        throw MediaFetchError("Only http and https addresses are fetched: " + text(url.toString()));
}

[[noreturn]] void refusePrivate(const QUrl& url) {
    throw MediaFetchError("Private hosts are not fetched: " + text(url.host()));
}

// A private address is reached only when a test named it with its port.
bool reachable(const QHostAddress& address, int port, const MediaFetchOptions& options) {
    // A public address passes whatever its port; the list of endpoints matters for private ones
    // alone.
    if (!isPrivateAddress(address))
        return true;
    return std::any_of(options.reachablePrivateEndpoints.begin(), options.reachablePrivateEndpoints.end(),
                       [&](const MediaFetchOptions::Endpoint& endpoint) {
                           // Both parts must match, so another port on a listed address stays
                           // refused. The tolerant comparison lets an IPv4 address equal its form
                           // mapped into IPv6.
                           return endpoint.port == port &&
                                  endpoint.address.isEqual(address, QHostAddress::TolerantConversion);
                       });
}

// Endpoints are compared by number, so a URL without a port needs its scheme's default: 443 for
// https, else 80.
int portOf(const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// The result is at least 1 ms, fit for a timer. The cast drops fractions, so 0.4 ms left becomes 0
// and counts as expired.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero())
        throw MediaFetchError("The fetch took too long");
    return left;
}

QCoro::Task<QList<QHostAddress>> lookUp(QString host) {
    async::Completion<QHostInfo> found;
    // Qt drops the callback when its context object is destroyed, so a lookup that outlasts this
    // coroutine does not call into it.
    auto context = std::make_unique<QObject>();
    QHostInfo::lookupHost(host, context.get(),
                          [found](const QHostInfo& info) mutable { found.succeed(info); });
    QCoro::Task<QHostInfo> waiting = found.wait();
    const QHostInfo info = co_await waiting;
    // A failed lookup is reported as an empty list, which requestFor turns into its own error.
    if (info.error() != QHostInfo::NoError)
        co_return QList<QHostAddress>{};
    co_return info.addresses();
}

// The request of one hop. Refusing private hosts, the name is resolved here and the request goes to the
// first of its addresses once all of them were checked: what the network stack connects to is what was
// checked, whatever a later lookup of the name would say.
QCoro::Task<QNetworkRequest> requestFor(QUrl url, MediaFetchOptions options, Clock::time_point deadline) {
    checkScheme(url);
    QNetworkRequest request(url);
    // Left to itself, Qt may follow a redirect without the checks made here; the manual policy
    // brings each one back to transfer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!options.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    // With private hosts allowed there is no lookup and no pinning: the network stack resolves the
    // name itself. The scheme was still checked above.
    if (options.allowPrivateHosts)
        co_return request;
    const QString host = url.host();
    const int port = portOf(url);
    // A literal address is already what will be connected to, so it needs neither lookup nor
    // pinning.
    if (QHostAddress literal; literal.setAddress(host)) {
        if (!reachable(literal, port, options))
            refusePrivate(url);
        co_return request;
    }
    // Names private by themselves ("localhost", ".local") are refused before any lookup.
    if (isPrivateHost(host))
        refusePrivate(url);
    // The lookup gets what is left of the whole fetch's time, not a limit of its own.
    QCoro::Task<QList<QHostAddress>> looking =
        async::withTimeLimit(lookUp(host), remaining(deadline), "media fetch lookup");
    QList<QHostAddress> addresses;
    try {
        addresses = co_await looking;
    } catch (const async::TimeLimitExceeded&) {
        // Translated so that callers have one exception type to handle for a timeout, whether it
        // struck in the lookup or in the transfer.
        throw MediaFetchError("The fetch took too long");
    }
    if (addresses.isEmpty())
        throw MediaFetchError("The host cannot be resolved: " + text(host));
    for (const QHostAddress& address : addresses)
        if (!reachable(address, port, options))
            refusePrivate(url);
    // Only the host is replaced; scheme, port, path and query stay as they were.
    QUrl pinned = url;
    pinned.setHost(addresses.front().toString());
    request.setUrl(pinned);
    // The server must see the name, not the pinned address, to choose the right site. Header text
    // is ASCII, so an international name goes out in its encoded form, and the port is added only
    // when the URL states one.
    QByteArray authority = QUrl::toAce(host);
    if (url.port() != -1)
        authority += ':' + QByteArray::number(url.port());
    request.setRawHeader("Host", authority);
    // The certificate is checked for the name, and the name goes out as the TLS server name.
    request.setPeerVerifyName(host);
    // HTTP/2 would name the address as the request's authority.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    co_return request;
}

// What one hop answered: its status, and where a redirect points (empty for any other answer).
struct Answer {
    int status = 0;
    QUrl location;
};

// What went wrong during one hop, decided by its signal handlers.
struct HopState {
    // Empty means not refused; hop tests this before it looks at the reply's own error.
    std::string refusal;
    bool passing = false;  // a 2xx answer: its body goes to the sink
    // The announced length, or -1 while it is unknown.
    qint64 total = -1;
};

// Ends a hop's reply however the hop ends, so that no signal reaches a finished hop.
struct ReplyGuard {
    // Becomes null by itself when the network manager is destroyed and takes the reply along.
    QPointer<QNetworkReply> reply;
    ~ReplyGuard() {
        if (!reply)
            return;
        // The order matters: abort() emits signals, and the handlers hold references into the
        // hop's frame, so they are cut off first. Deletion waits for the event loop because this
        // may run inside a signal of the reply.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// Other 3xx answers, such as 304, are not followed and end as an error status in hop.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request; a 2xx body goes to `sink` as it arrives, `received` counting it against the cap.
QCoro::Task<Answer> hop(QNetworkAccessManager& network, QNetworkRequest request,
                        const MediaFetchOptions& options, Clock::time_point deadline, Sink sink,
                        qint64& received) {
    // Taken before the request is sent, so an expired deadline throws without starting one.
    const std::chrono::milliseconds left = remaining(deadline);
    ReplyGuard guard{network.get(request)};
    QNetworkReply* reply = guard.reply;
    auto state = std::make_shared<HopState>();
    // The first reason is kept, since abort() finishes the reply with a general cancellation error
    // that would hide why it was stopped.
    auto refuse = [state, reply](std::string why) {
        if (state->refusal.empty())
            state->refusal = std::move(why);
        reply->abort();
    };
    const auto tooLarge = [&options] {
        return "The body is larger than " + std::to_string(options.maximumBytes) + " bytes";
    };
    // The chunk is counted before it is delivered, so the sink gets no byte of a chunk that
    // crosses the cap: with a cap of 100 and 90 received, a chunk of 20 makes 110 and is refused
    // whole.
    auto take = [&received, &options, &sink, state, refuse, tooLarge](const QByteArray& chunk) {
        if (chunk.isEmpty() || !state->refusal.empty())
            return;
        received += chunk.size();
        if (received > options.maximumBytes)
            return refuse(tooLarge());
        // An exception must not travel through Qt's signal delivery. Its text becomes the refusal,
        // which hop throws as MediaFetchError after the wait.
        try {
            sink(chunk);
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
        if (options.progress)
            options.progress(received, state->total);
    };
    // The headers come before the body, so this decides whether the chunks read later are passed
    // on.
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, state, refuse, tooLarge, &options] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            state->passing = status >= 200 && status < 300;
            if (!state->passing)
                return;
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            state->total = announced.isValid() ? announced.toLongLong() : -1;
            // Refuses early on the announced length. The real bytes are still counted in take,
            // because the length may be absent or wrong.
            if (state->total > options.maximumBytes)
                refuse(tooLarge());
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, take] {
        // Read even when the answer is not a 2xx, so that the body of an error page or a redirect
        // does not pile up in the reply.
        const QByteArray chunk = reply->readAll();
        if (state->passing)
            take(chunk);
    });
    // Limits the whole hop, not the gap between chunks, so a slow but steady server is stopped as
    // well. As a child of the reply, the timer goes with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [refuse] { refuse("The fetch took too long"); });
    timer->start(left);
    async::Completion<void> ended;
    QObject::connect(reply, &QNetworkReply::finished, [ended]() mutable { ended.succeed(); });
    // A reply deleted together with its manager may not emit finished; without this the coroutine
    // could wait forever.
    QObject::connect(reply, &QObject::destroyed, [ended]() mutable { ended.succeed(); });
    QCoro::Task<void> waiting = ended.wait();
    co_await waiting;
    // The manager went away with the reply.
    if (!guard.reply)
        throw MediaFetchError("The fetch was cancelled");
    // Comes before the error check below so that the caller gets the recorded reason and not the
    // cancellation.
    if (!state->refusal.empty())
        throw MediaFetchError(state->refusal);
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect without a Location header is not returned here and fails the status check below.
    if (isRedirect(answer.status) && reply->hasRawHeader("Location")) {
        answer.location = QUrl::fromEncoded(reply->rawHeader("Location"));
        co_return answer;
    }
    if (reply->error() != QNetworkReply::NoError)
        throw MediaFetchError(text(reply->errorString()));
    if (answer.status < 200 || answer.status >= 300)
        throw MediaFetchError("The server answered " + std::to_string(answer.status));
    // Bytes may remain after the last readyRead. They go through the same cap and sink, which is
    // why the refusal is tested once more.
    take(reply->readAll());
    if (!state->refusal.empty())
        throw MediaFetchError(state->refusal);
    co_return answer;
}

// Follows redirects itself, so that each target is checked (and resolved and pinned) before it is asked.
QCoro::Task<void> transfer(QNetworkAccessManager& network, QUrl url, MediaFetchOptions options, Sink sink) {
    // Fixed once for all hops and lookups: with a limit of 10 s, a first hop of 7 s leaves 3 s for
    // everything after it.
    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    qint64 received = 0;
    for (int redirects = 0;; ++redirects) {
        QCoro::Task<QNetworkRequest> preparing = requestFor(url, options, deadline);
        const QNetworkRequest request = co_await preparing;
        QCoro::Task<Answer> asking = hop(network, request, options, deadline, sink, received);
        const Answer answer = co_await asking;
        if (answer.location.isEmpty())
            co_return;
        // Resolved against the URL with the host's name, not the pinned one, so a relative target
        // such as "/b" keeps the name for the next check and Host header.
        const QUrl next = url.resolved(answer.location);
        // With a maximum of 5, the fifth redirect gives 4 + 1 = 5 and is followed, the sixth gives
        // 6 and throws; that makes six requests at most.
        if (redirects + 1 > options.maximumRedirects)
            throw MediaFetchError("Too many redirects");
        // Going from http to https is allowed; only a step down from https is refused.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            throw MediaFetchError("A redirect to a less safe scheme is not followed: " +
                                  text(next.toString()));
        url = next;
    }
}

}  // namespace

MediaFetcher& MediaFetcher::instance() {
    static MediaFetcher fetcher;
    return fetcher;
}

MediaFetcher::MediaFetcher(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

MediaFetcher::~MediaFetcher() = default;

// Built on first use, not in the constructor, since the shared fetcher may be made before any
// request is needed.
QNetworkAccessManager& MediaFetcher::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // The manager takes ownership of the jar.
        network_->setCookieJar(new NoCookies(network_.get()));
        // The shared fetcher is static and outlives the application object; its manager, whose worker thread
        // still delivers events, must go while the application is alive.
        if (this == &instance())
            qAddPostRoutine([] { instance().network_.reset(); });
    }
    return *network_;
}

QString MediaFetcher::folder() {
    if (cacheFolder_.isEmpty()) {
        try {
            cacheFolder_ = QDir(system::privateTemporaryDirectory()).filePath(QStringLiteral("media"));
        } catch (const system::PrivateFileError& e) {
            throw MediaFetchError(std::string("No private folder for the media cache: ") + e.what());
        }
    }
    // mkpath also succeeds when the folder exists, so running this on each call makes a folder
    // again that was removed in the meantime.
    if (!QDir().mkpath(cacheFolder_))
        throw MediaFetchError("The media cache folder cannot be made: " + text(cacheFolder_));
    // Applied on each call, so a folder that existed before is narrowed to its owner as well.
    QFile::setPermissions(cacheFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cacheFolder_;
}

QString MediaFetcher::cacheName(const QUrl& url) {
    // The query is part of the hashed text, so two addresses that differ only there get separate
    // files.
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    QString name = QString::fromLatin1(QCryptographicHash::hash(address, QCryptographicHash::Sha256).toHex());
    static const QRegularExpression safeSuffix(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    // Taken from the path alone, without the query: "/a/photo.JPG?w=200" gives the 64 hex digits
    // and ".jpg".
    const QString suffix = QFileInfo(url.path()).suffix();
    if (safeSuffix.match(suffix).hasMatch())
        name += u'.' + suffix.toLower();
    return name;
}

QString MediaFetcher::cachePath(const QUrl& url) {
    return QDir(folder()).filePath(cacheName(url));
}

QCoro::Task<QByteArray> MediaFetcher::fetch(QUrl url, MediaFetchOptions options) {
    // The sink appends to this local by reference; it stays valid because this coroutine's frame
    // waits for the transfer. If that throws, the partial body is dropped.
    QByteArray body;
    QCoro::Task<void> fetching = transfer(network(), std::move(url), std::move(options),
                                          [&body](const QByteArray& chunk) { body += chunk; });
    co_await fetching;
    co_return body;
}

QCoro::Task<void> MediaFetcher::fetchToFile(QUrl url, QString directory, QString name,
                                            MediaFetchOptions options) {
    // Optional so that it can be constructed inside the try block and still live through the
    // transfer. A directory that cannot be written fails here, before any request.
    std::optional<system::StagedFile> staged;
    try {
        staged.emplace(directory, name);
    } catch (const system::PrivateFileError& e) {
        throw MediaFetchError(std::string("The media file cannot be written: ") + e.what());
    }
    QIODevice& device = staged->device();
    QCoro::Task<void> fetching =
        transfer(network(), std::move(url), std::move(options), [&device](const QByteArray& chunk) {
            // A short write, as on a full disk, throws inside the sink; take turns that into a
            // refusal and the download stops.
            if (device.write(chunk) != chunk.size())
                throw MediaFetchError("The media file cannot be written: " + text(device.errorString()));
        });
    co_await fetching;
    try {
        // Reached only when the transfer ended without an exception, so a partial or refused body
        // is not committed.
        staged->commit();
    } catch (const system::PrivateFileError& e) {
        throw MediaFetchError(std::string("The media file cannot be written: ") + e.what());
    }
}

QCoro::Task<QString> MediaFetcher::fetchToCache(QUrl url, MediaFetchOptions options) {
    const QString path = cachePath(url);
    // A file under this name counts as complete, because fetchToFile gives it the name only on
    // commit. It is returned without asking the server again.
    if (QFileInfo(path).isFile())
        co_return path;
    const QFileInfo target(path);
    QCoro::Task<void> fetching = fetchToFile(url, target.absolutePath(), target.fileName(), options);
    co_await fetching;
    co_return path;
}

}  // namespace platform::ui
