#include "core/api/request_step.h"

#include "core/api/api_exceptions.h"
#include "core/api/dio_client.h"
#include "core/api/error_step.h"
#include "core/api/request_log.h"

namespace tandrell::core {

QCoro::Task<void> RequestStep::onRequest(platform::http::RequestOptions& request) {
    auto alive = client_.lifetimeToken();
    QCoro::Task<bool> checking = client_.connectivity().hasLocalNetwork();
    const bool online = co_await checking;
    if (alive.gone("request step")) {
        // The HTTP client fails the request as cancelled.
        co_return;
    }
    if (!online) {
        throw NetworkException(request, QString::fromLatin1(kOfflineMessage));
    }
    // A retry after a refresh keeps the token that refresh gave it, even when storing the new pair
    // in the session failed.
    const bool refreshedRetry =
        request.extra.contains(ErrorStep::kRetriedAfterRefresh) && request.headers.contains("Authorization");
    if (!refreshedRetry && !DioClient::isUnauthenticatedApiPath(request.path)) {
        const auto token = client_.hooks().accessToken();
        if (token && !token->empty()) {
            request.headers.set("Authorization", "Bearer " + QByteArray::fromStdString(*token));
        }
    }
    const QString baseUrl = client_.baseUrl();
    if (request.baseUrl.isEmpty() || request.baseUrl != baseUrl) {
        request.baseUrl = baseUrl;
    }
    if (LoggerRepository::isPrinted(LogLevel::fine)) {
        client_.logger().debug(
            requestLogLine(request, client_.dio().options().baseUrl, client_.baseUrlOverride()).toStdString(),
            DebugLevel::fine, "DioClient");
    }
}

}  // namespace tandrell::core
