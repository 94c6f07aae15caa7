#include "platform/ui/media_fetcher.h"

#include "platform/async/completion.h"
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
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>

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

void checkAllowed(const QUrl& url, const MediaFetchOptions& options) {
    if (!isFetchableUrl(url))
        throw MediaFetchError("Only http and https addresses are fetched: " + text(url.toString()));
    if (!options.allowPrivateHosts && isPrivateHost(url.host()))
        throw MediaFetchError("Private hosts are not fetched: " + text(url.host()));
}

// What went wrong during one transfer, decided by its signal handlers.
struct TransferState {
    QByteArray body;
    std::string refusal;
    int redirects = 0;
};

}  // namespace

MediaFetcher& MediaFetcher::instance() {
    static MediaFetcher fetcher;
    return fetcher;
}

MediaFetcher::MediaFetcher(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

MediaFetcher::~MediaFetcher() = default;

QNetworkAccessManager& MediaFetcher::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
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
    if (!QDir().mkpath(cacheFolder_))
        throw MediaFetchError("The media cache folder cannot be made: " + text(cacheFolder_));
    QFile::setPermissions(cacheFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cacheFolder_;
}

QString MediaFetcher::cacheName(const QUrl& url) {
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    QString name = QString::fromLatin1(QCryptographicHash::hash(address, QCryptographicHash::Sha256).toHex());
    static const QRegularExpression safeSuffix(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(url.path()).suffix();
    if (safeSuffix.match(suffix).hasMatch())
        name += u'.' + suffix.toLower();
    return name;
}

QString MediaFetcher::cachePath(const QUrl& url) {
    return QDir(folder()).filePath(cacheName(url));
}

QCoro::Task<QByteArray> MediaFetcher::fetch(QUrl url, MediaFetchOptions options) {
    checkAllowed(url, options);
    QNetworkRequest request(url);
    // Each redirect is checked like the first address (see `redirected` below), and never to a less safe
    // scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maximumRedirects);
    if (!options.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, options.userAgent);
    QPointer<QNetworkReply> reply = network().get(request);
    auto state = std::make_shared<TransferState>();
    auto refuse = [state, reply](std::string why) {
        if (state->refusal.empty())
            state->refusal = std::move(why);
        if (reply)
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [state, options, refuse](const QUrl& target) {
        try {
            checkAllowed(target, options);
        } catch (const MediaFetchError& e) {
            refuse(e.what());
            return;
        }
        if (++state->redirects > options.maximumRedirects)
            refuse("Too many redirects");
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, options, refuse] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > options.maximumBytes)
            refuse("The body is larger than " + std::to_string(options.maximumBytes) + " bytes");
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply, options, refuse] {
        state->body += reply->readAll();
        if (state->body.size() > options.maximumBytes)
            refuse("The body is larger than " + std::to_string(options.maximumBytes) + " bytes");
    });
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [refuse] { refuse("The fetch took too long"); });
    timer->start(options.timeLimit);
    async::Completion<void> ended;
    QObject::connect(reply, &QNetworkReply::finished, [ended]() mutable { ended.succeed(); });
    QObject::connect(reply, &QObject::destroyed, [ended]() mutable { ended.succeed(); });
    QCoro::Task<void> waiting = ended.wait();
    co_await waiting;
    // The manager went away with the reply.
    if (!reply)
        throw MediaFetchError("The fetch was cancelled");
    reply->deleteLater();
    if (!state->refusal.empty())
        throw MediaFetchError(state->refusal);
    if (reply->error() != QNetworkReply::NoError)
        throw MediaFetchError(text(reply->errorString()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300)
        throw MediaFetchError("The server answered " + std::to_string(status));
    state->body += reply->readAll();
    if (state->body.size() > options.maximumBytes)
        throw MediaFetchError("The body is too large");
    co_return state->body;
}

QCoro::Task<QString> MediaFetcher::fetchToCache(QUrl url, MediaFetchOptions options) {
    const QString path = cachePath(url);
    if (QFileInfo(path).isFile())
        co_return path;
    QCoro::Task<QByteArray> fetching = fetch(url, options);
    const QByteArray body = co_await fetching;
    const QFileInfo target(path);
    try {
        system::writeFileAtomically(target.absolutePath(), target.fileName(), body);
    } catch (const system::PrivateFileError& e) {
        throw MediaFetchError(std::string("The media file cannot be written: ") + e.what());
    }
    co_return path;
}

}  // namespace platform::ui
