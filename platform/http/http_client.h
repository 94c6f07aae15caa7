#pragma once

#include "platform/async/lifetime.h"
#include "platform/http/http_error.h"
#include "platform/http/interceptor.h"
#include "platform/http/request_options.h"
#include "platform/http/response.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <memory>
#include <optional>
#include <vector>

namespace platform::http {

// How long an idle kept-alive connection stays open.
inline constexpr int kConnectionIdleSeconds = 500;

struct BaseOptions {
    QString baseUrl;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds inactivityTimeout = kDefaultInactivityTimeout;
    // HTTP/2 when the server agrees in the TLS handshake, HTTP/1.1 otherwise.
    bool http2Allowed = true;
    std::optional<QSslConfiguration> sslConfiguration;
};

// The HTTP client: interceptors around a transport over one long-lived QNetworkAccessManager.
// Status 200-299 is success; any other status fails with an HttpError that carries the response.
// Destroying the client aborts its requests; their callers get an HttpError of kind cancel.
class HttpClient {
public:
    explicit HttpClient(BaseOptions options, std::shared_ptr<QNetworkAccessManager> manager = nullptr);

    BaseOptions& options() { return options_; }
    const BaseOptions& options() const { return options_; }
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const std::shared_ptr<QNetworkAccessManager>& manager() const { return manager_; }

    // A request prefilled from the base options.
    RequestOptions newRequest(Method method, QString path, RequestBody body = {}) const;

    // Through every interceptor, then the transport.
    QCoro::Task<Response> fetch(RequestOptions request);
    // The transport alone (redirects followed, status checked).
    QCoro::Task<Response> send(RequestOptions request);

private:
    BaseOptions options_;
    std::shared_ptr<QNetworkAccessManager> manager_;
    std::vector<std::shared_ptr<Interceptor>> interceptors_;
    // Its destruction aborts the replies in flight (the manager may be shared and live on).
    QObject requests_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::http
