/*
 * Sends requests through interceptors and a transport that follows redirects, both as coroutines.
 * fetch runs the onRequest steps, calls send, and on failure offers the exception to the onError
 * handlers until one returns a response. send makes one transfer per hop and turns a final answer
 * that is not a success into an HttpError. Both hold a lifetime token, because the client may be
 * destroyed while they are suspended, and consult it before using members again.
 */
#include "platform/http/http_client.h"

#include "platform/http/transfer.h"

namespace platform::http {

namespace {

// Missing ports take the scheme's default, so https without a port and https on 443 are the same
// origin.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Runs for the first URL and for each redirect target, so a Location with another scheme, such as
// ftp, fails before a transfer starts.
void checkUrl(const RequestOptions& request, const QUrl& url) {
    const QString scheme = url.scheme();
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        return;
    }
    const QString text = QStringLiteral("No host specified in the request URL");
    throw HttpError(request, std::nullopt, ErrorKind::ConnectionError, text,
                    std::make_shared<TransportError>(TransportError::Category::Other,
                                                     QNetworkReply::ProtocolUnknownError, text));
}

// The request to send for a redirect: 303 (and 301/302 after a POST) become a GET without body;
// the session header never travels to another origin.
RequestOptions redirected(RequestOptions request, int status, const QUrl& from, const QUrl& to) {
    // Other cases keep method and body: a PUT answered with 302 is sent again as a PUT, and 307 or
    // 308 repeat even a POST.
    if (status == 303 || ((status == 301 || status == 302) && request.method == Method::Post)) {
        request.method = Method::Get;
        request.body = std::monostate{};
    }
    if (!sameOrigin(from, to)) {
        // The changed request carries over to later hops, so the header stays off even when one
        // leads back to the first origin.
        request.headers.remove("Authorization");
    }
    return request;
}

// Needs only the request, so it can be called when the client no longer exists.
HttpError clientGone(const RequestOptions& request) {
    return HttpError(request, std::nullopt, ErrorKind::Cancel,
                     QStringLiteral("The HTTP client was destroyed"));
}

}  // namespace

HttpClient::HttpClient(BaseOptions options, std::shared_ptr<QNetworkAccessManager> manager)
    : options_(std::move(options)),
      manager_(manager ? std::move(manager) : std::make_shared<QNetworkAccessManager>()) {}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

// The options are copied now, so later changes to them do not reach a request already built. The
// TLS configuration is not among them; send reads it for each hop.
RequestOptions HttpClient::newRequest(Method method, QString path, RequestBody body) const {
    RequestOptions request;
    request.method = method;
    request.baseUrl = options_.baseUrl;
    request.path = std::move(path);
    request.body = std::move(body);
    request.contentType = options_.contentType;
    request.inactivityTimeout = options_.inactivityTimeout;
    request.http2Allowed = options_.http2Allowed;
    return request;
}

QCoro::Task<Response> HttpClient::fetch(RequestOptions request) {
    auto alive = lifetime_.token();
    // Keep the interceptors alive for the whole exchange.
    const auto interceptors = interceptors_;
    // An exception from onRequest leaves fetch directly: this loop is outside the try below, so no
    // onError handler sees it.
    for (const auto& interceptor : interceptors) {
        QCoro::Task<void> step = interceptor->onRequest(request);
        co_await step;
        if (alive.gone("HTTP request")) {
            throw clientGone(request);
        }
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<Response> sending = send(request);
        Response response = co_await sending;
        co_return response;
    } catch (...) {
        // Stored and handled after the block, because C++ does not allow co_await inside a catch
        // handler.
        failure = std::current_exception();
    }
    // Handlers run in the order they were added. One that throws, be it the same failure or a new
    // one, hands that to the next; if none returns a response, the last failure reaches the
    // caller.
    for (const auto& interceptor : interceptors) {
        try {
            QCoro::Task<Response> handling = interceptor->onError(failure);
            Response response = co_await handling;
            co_return response;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Response> HttpClient::send(RequestOptions request) {
    auto alive = lifetime_.token();
    QUrl url = request.url();
    // hop counts the redirects already followed. With maxRedirects at 2, the third redirect
    // arrives at hop 2 and fails, after three transfers.
    for (int hop = 0;; ++hop) {
        checkUrl(request, url);
        QCoro::Task<Response> exchange =
            detail::transfer(*manager_, requests_, request, url, options_.sslConfiguration);
        std::exception_ptr failure;
        std::optional<Response> answer;
        try {
            answer = co_await exchange;
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the stored failure, so an abort caused by destroying the client is
        // reported as a cancel and not as a transport error. It also guards the use of members in
        // the next hop.
        if (alive.gone("HTTP request")) {
            throw clientGone(request);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        Response response = std::move(*answer);
        const auto location = response.headers.value("Location");
        // A redirect status without a usable Location is not followed and ends as a bad response
        // below.
        if (isRedirect(response.statusCode) && location && !location->isEmpty()) {
            if (hop >= request.maxRedirects) {
                throw HttpError(request, std::move(response), ErrorKind::BadResponse,
                                QStringLiteral("Too many redirects"));
            }
            // A relative Location is resolved against the URL of this hop, not the first one.
            const QUrl next = url.resolved(QUrl::fromEncoded(*location));
            request = redirected(std::move(request), response.statusCode, url, next);
            url = next;
            continue;
        }
        if (!response.isSuccess()) {
            // Copied first, because the arguments below move the response away and their order of
            // evaluation is not fixed.
            const int status = response.statusCode;
            throw HttpError(request, std::move(response), ErrorKind::BadResponse,
                            QStringLiteral("The request returned an invalid status code of %1.").arg(status));
        }
        co_return response;
    }
}

}  // namespace platform::http
