#pragma once

#include "core/api/connectivity_service.h"
#include "core/api/session_hooks.h"
#include "core/logging/logger_repository.h"
#include "platform/async/lifetime.h"
#include "platform/http/http_client.h"

#include <QString>
#include <memory>
#include <optional>

namespace tandrell::core {

class ErrorStep;

// The one configured HTTP client of the API facade: base options, HTTP/2 with HTTP/1.1 fallback,
// the base-URL override and the interceptor pair (request step, error step).
class DioClient {
public:
    // The process-wide instance over the process-wide logger, reachability and session hooks.
    static DioClient& instance();
    static SessionHooks& sessionHooks();
    static std::shared_ptr<ConnectivityService> connectivityService();

    DioClient(LoggerRepository& logger, std::shared_ptr<ConnectivityService> connectivity,
              std::shared_ptr<SessionHooks> hooks);
    ~DioClient();
    DioClient(const DioClient&) = delete;
    DioClient& operator=(const DioClient&) = delete;

    platform::http::HttpClient& dio() { return *dio_; }
    // The override when present and not empty, otherwise the default base URL.
    QString baseUrl() const;
    const std::optional<QString>& baseUrlOverride() const { return override_; }
    // The "API_URL" value of ".env"; empty when absent or not loaded.
    static QString defaultBaseUrl();
    void updateBaseUrl(const std::optional<QString>& url);

    static bool isUnauthenticatedApiPath(const QString& path);
    // Base options for a client of the API server (the refresh client uses them too).
    static platform::http::BaseOptions baseOptions(const QString& baseUrl);

    // Requests waiting for a running token refresh.
    int requestsWaitingForRefresh() const;

    LoggerRepository& logger() { return logger_; }
    ConnectivityService& connectivity() { return *connectivity_; }
    const SessionHooks& hooks() const { return *hooks_; }
    // Alive while the client is: its interceptors check it after every wait.
    platform::async::LifetimeToken lifetimeToken() const { return lifetime_.token(); }

private:
    LoggerRepository& logger_;
    std::shared_ptr<ConnectivityService> connectivity_;
    std::shared_ptr<SessionHooks> hooks_;
    std::optional<QString> override_;
    std::unique_ptr<platform::http::HttpClient> dio_;
    std::shared_ptr<ErrorStep> errorStep_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::core
