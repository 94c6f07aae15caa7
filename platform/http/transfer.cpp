/*
 * Carries out a single HTTP exchange as a coroutine: the body is assembled, the request is sent,
 * and the coroutine sleeps until the reply ends, whatever the reason. The reply's state is then
 * sorted into a response or an HttpError. A watch aborts the reply when it goes quiet, and the
 * owner's destruction aborts it too, so every ending arrives through the same completion. The
 * order of the checks after the wait decides which outcome is reported.
 */
#include "platform/http/transfer.h"

#include "platform/async/completion.h"
#include "platform/http/http_client.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <string>

namespace platform::http::detail {

namespace {

// The reply of one exchange, released with deleteLater unless its manager took it away first.
class ReplyHandle {
public:
    explicit ReplyHandle(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyHandle() {
        // The pointer clears itself when the manager deletes its replies, so a reply that is
        // already gone is not released a second time.
        if (reply_) {
            reply_->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    QNetworkReply* get() const { return reply_.data(); }
    QNetworkReply* operator->() const { return reply_.data(); }
    // Needs a live reply; transfer tests get() after its wait before it dereferences.
    QNetworkReply& operator*() const { return *reply_; }

private:
    QPointer<QNetworkReply> reply_;
};

// Settled when the reply finishes or is destroyed; connected before anything can end it.
platform::async::Completion<void> endOf(QNetworkReply* reply, const QObject& owner) {
    platform::async::Completion<void> ended;
    QObject::connect(reply, &QNetworkReply::finished, [ended]() mutable { ended.succeed(); });
    QObject::connect(reply, &QObject::destroyed, [ended]() mutable { ended.succeed(); });
    // With the reply as context, the connection disappears along with it, so an owner that dies
    // later does not abort a deleted reply.
    QObject::connect(&owner, &QObject::destroyed, reply, &QNetworkReply::abort);
    // A reply that had already finished before the connections were made would not signal again,
    // and the wait would never end.
    if (reply->isFinished()) {
        ended.succeed();
    }
    return ended;
}

// The handshake error has to be tested first, because its code also lies within the socket range
// below. An aborted request, OperationCanceledError, lies in that range too and counts as Socket.
TransportError::Category categoryOf(QNetworkReply::NetworkError code) {
    if (code == QNetworkReply::SslHandshakeFailedError) {
        return TransportError::Category::Tls;
    }
    if (code >= QNetworkReply::ProtocolUnknownError && code <= QNetworkReply::ProtocolFailure) {
        return TransportError::Category::Protocol;
    }
    if (code >= QNetworkReply::ConnectionRefusedError && code <= QNetworkReply::UnknownProxyError) {
        return TransportError::Category::Socket;
    }
    return TransportError::Category::Other;
}

struct Payload {
    QByteArray bytes;
    QByteArray contentType;
};

// The body's type decides who names the content type: a form does so itself, since the header must
// carry the same boundary as the bytes, and a raw body brings its own. JSON and an absent body use
// the request's. Writing JSON can throw, for example on text that is not valid UTF-8.
Payload payloadOf(const RequestOptions& request) {
    if (const auto* json = std::get_if<Json>(&request.body)) {
        return {QByteArray::fromStdString(json->dump()), request.contentType};
    }
    if (const auto* form = std::get_if<MultipartForm>(&request.body)) {
        const QByteArray boundary = MultipartForm::newBoundary();
        return {form->build(boundary), "multipart/form-data; boundary=" + boundary};
    }
    if (const auto* raw = std::get_if<RawBody>(&request.body)) {
        return {raw->bytes, raw->contentType};
    }
    return {{}, request.contentType};
}

struct PreparedPayload {
    Payload payload;
    // The text of the exception that stopped the assembly; empty when the payload is usable.
    std::optional<std::string> failure;
};

// Turns an exception into a value, so that a failure on the worker thread travels back the same
// way as a result and transfer can throw it on its own thread.
PreparedPayload assemble(const RequestOptions& request) {
    try {
        return {payloadOf(request), std::nullopt};
    } catch (const std::exception& e) {
        return {Payload{{}, request.contentType}, std::string(e.what())};
    }
}

// A form with files is assembled on a worker thread: its files can be large (read from disk, then copied into
// the body), and the window's thread goes on meanwhile. Everything else is assembled at once. Nothing when
// the owner goes first: its requests end at once, as they do while on the wire.
QCoro::Task<std::optional<PreparedPayload>> preparedPayload(const RequestOptions& request,
                                                            const QObject& owner) {
    const auto* form = std::get_if<MultipartForm>(&request.body);
    if (form == nullptr || form->files().empty()) {
        co_return assemble(request);
    }
    // The worker must not refer to the request itself: when the owner goes first, the waiting
    // coroutine ends and its request with it, while the worker may still be reading files.
    RequestOptions copy;  // only what the body needs, for the worker
    copy.body = *form;
    copy.contentType = request.contentType;
    platform::async::Completion<std::optional<PreparedPayload>> done;
    const QMetaObject::Connection gone =
        QObject::connect(&owner, &QObject::destroyed, [done]() mutable { done.succeed(std::nullopt); });
    // The result comes back on this thread through a context of its own, which outlives the owner: a
    // continuation whose context is gone before the work ends is a fault to this Qt, not a skipped call.
    auto* relay = new QObject;
    // The worker sees only its own copy; the continuation runs on the relay's thread, which is the
    // one that started the work.
    QtConcurrent::run([copy = std::move(copy)] {
        return assemble(copy);
    }).then(relay, [done, relay](PreparedPayload prepared) mutable {
        done.succeed(std::move(prepared));
        relay->deleteLater();
    });
    QCoro::Task<std::optional<PreparedPayload>> waiting = done.wait();
    std::optional<PreparedPayload> prepared = co_await waiting;
    // Without this the connection would stay on a living owner after the request is over. If the
    // owner is already gone, there is nothing left to disconnect.
    QObject::disconnect(gone);
    co_return prepared;
}

QNetworkRequest networkRequest(const RequestOptions& request, const QUrl& url, const Payload& payload,
                               const std::optional<QSslConfiguration>& ssl) {
    QNetworkRequest out(url);
    for (const auto& [name, value] : request.headers.entries()) {
        out.setRawHeader(name, value);
    }
    // A Content-Type among the request's own headers wins over the one that belongs to the
    // payload.
    if (!payload.contentType.isEmpty() && !request.headers.contains("Content-Type")) {
        out.setRawHeader("Content-Type", payload.contentType);
    }
    out.setAttribute(QNetworkRequest::Http2AllowedAttribute, request.http2Allowed);
    // Redirects come back as ordinary 3xx responses for the caller to handle.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kConnectionIdleSeconds);
    out.setTransferTimeout(0);  // our own inactivity timer decides
    if (ssl) {
        out.setSslConfiguration(*ssl);
    }
    return out;
}

// Watches a reply for activity and aborts it when none comes within the limit.
class InactivityWatch {
public:
    // Starts counting at once, so time spent connecting is included. The callbacks hold this
    // object's address, so it must not move; they end with its timer.
    InactivityWatch(QNetworkReply* reply, std::chrono::milliseconds limit) {
        timer_.setSingleShot(true);
        timer_.setInterval(limit);
        QObject::connect(&timer_, &QTimer::timeout, reply, [this, reply] {
            // Set before the abort, because abort emits finished, and the code that then resumes
            // asks expired().
            expired_ = true;
            reply->abort();
        });
        // Starting a running timer begins the full limit again: with a limit of 30 s, activity at
        // second 29 moves the end to second 59.
        auto restart = [this] {
            timer_.start();
        };
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer_, restart);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &timer_, restart);
        QObject::connect(reply, &QNetworkReply::readyRead, &timer_, restart);
        QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &timer_, restart);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer_, [this] {
            responseStarted_ = true;
            timer_.start();
        });
        QObject::connect(reply, &QNetworkReply::requestSent, &timer_, [this] {
            requestSent_ = true;
            timer_.start();
        });
        // Kept apart from the restart above: it records whether body bytes have left, which tells
        // a stalled upload from a connection that was never made.
        QObject::connect(reply, &QNetworkReply::uploadProgress, &timer_,
                         [this](qint64 sent, qint64) { sending_ = sent > 0; });
        timer_.start();
    }

    bool expired() const { return expired_; }
    // Looks at the furthest stage first, as earlier flags stay set. Silence after 40 of 100 body
    // bytes is a SendTimeout; once the request is fully sent, silence is a ReceiveTimeout although
    // sending_ is still true.
    ErrorKind kind() const {
        if (responseStarted_ || requestSent_) {
            return ErrorKind::ReceiveTimeout;
        }
        return sending_ ? ErrorKind::SendTimeout : ErrorKind::ConnectionTimeout;
    }

private:
    QTimer timer_;
    bool expired_ = false;
    bool responseStarted_ = false;
    bool requestSent_ = false;
    bool sending_ = false;
};

Response responseOf(QNetworkReply& reply, const RequestOptions& request, const QUrl& url) {
    Response response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.set(name, value);
    }
    response.rawBody = reply.readAll();
    response.http2Used = reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    response.url = url;
    response.request = request;
    // Comes last, when the status, headers and raw bytes are in place.
    Response::decodeBody(response);
    return response;
}

}  // namespace

// The request, URL and TLS settings are taken by value because the coroutine frame must keep them
// across its suspensions.
QCoro::Task<Response> transfer(QNetworkAccessManager& manager, const QObject& owner, RequestOptions request,
                               QUrl url, std::optional<QSslConfiguration> ssl) {
    QCoro::Task<std::optional<PreparedPayload>> preparing = preparedPayload(request, owner);
    std::optional<PreparedPayload> prepared = co_await preparing;
    // Nothing here means the owner was destroyed during assembly, so the exchange ends before
    // anything is sent.
    if (!prepared) {
        throw HttpError(request, std::nullopt, ErrorKind::Cancel,
                        QStringLiteral("The request ended with its network manager"));
    }
    if (prepared->failure) {
        throw HttpError(request, std::nullopt, ErrorKind::Unknown, QString::fromStdString(*prepared->failure),
                        std::make_shared<std::runtime_error>(*prepared->failure));
    }
    const Payload payload = std::move(prepared->payload);
    const QNetworkRequest wire = networkRequest(request, url, payload, ssl);
    // Declared before the watch, so the watch and its timer are gone by the time the reply is
    // released.
    const ReplyHandle reply(manager.sendCustomRequest(wire, methodName(request.method), payload.bytes));
    InactivityWatch watch(reply.get(), request.inactivityTimeout);
    // The watch and these connections are set up before the coroutine suspends, so nothing the
    // event loop delivers later is missed.
    QCoro::Task<void> ended = endOf(reply.get(), owner).wait();
    co_await ended;

    // Must be the first check after the wait, since those below dereference the reply.
    if (!reply.get()) {
        throw HttpError(request, std::nullopt, ErrorKind::Cancel,
                        QStringLiteral("The request ended with its network manager"));
    }
    // Has to precede the status check: a reply that stalls in the middle of its body already has a
    // status, and would otherwise be returned as a response with a truncated body.
    if (watch.expired()) {
        const QString text = QStringLiteral("No activity on the request for %1 ms")
                                 .arg(static_cast<qint64>(request.inactivityTimeout.count()));
        throw HttpError(request, std::nullopt, watch.kind(), text,
                        std::make_shared<TimeoutError>(text.toStdString()));
    }
    // Qt also reports statuses such as 404 as errors. A status means that the server answered, so
    // such a reply is a response here and its error code is not looked at.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        co_return responseOf(*reply, request, url);
    }
    const auto code = reply->error();
    const auto category = categoryOf(code);
    const ErrorKind kind = code == QNetworkReply::SslHandshakeFailedError ? ErrorKind::BadCertificate
                                                                          : ErrorKind::ConnectionError;
    const QString text = reply->errorString();
    // The cause keeps the category and Qt's code, so that callers can tell a TLS failure from a
    // socket one.
    throw HttpError(request, std::nullopt, kind, text,
                    std::make_shared<TransportError>(category, code, text));
}

}  // namespace platform::http::detail
