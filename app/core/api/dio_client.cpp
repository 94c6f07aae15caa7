/*
 * Builds the HTTP client that the API calls share and keeps its base URL in step with an optional
 * override. The process-wide instance is put together on first use from static parts, so its
 * logger, connectivity service and session hooks are common to the process. Each client installs
 * the request step, then the error step, and passes itself to both. The error step reaches back
 * through it for the hooks, the logger and the base URL.
 */
#include "core/api/dio_client.h"

#include "core/api/env_config.h"
#include "core/api/error_step.h"
#include "core/api/request_step.h"
#include "platform/system/network_reachability.h"

#include <array>

namespace tandrell::core {

namespace {
// Aliveness is shared with the process-wide hooks, which live as long as the process.
std::shared_ptr<SessionHooks>& sharedHooks() {
    static auto hooks = std::make_shared<SessionHooks>();
    return hooks;
}
}  // namespace

DioClient& DioClient::instance() {
    // Never deleted, so the client is still there for code that runs while other statics are
    // destroyed at exit.
    static auto* client = new DioClient(LoggerRepository::instance(), connectivityService(), sharedHooks());
    return *client;
}

SessionHooks& DioClient::sessionHooks() {
    return *sharedHooks();
}

std::shared_ptr<ConnectivityService> DioClient::connectivityService() {
    static auto service =
        std::make_shared<ConnectivityService>(platform::system::NetworkReachability::system());
    return service;
}

DioClient::DioClient(LoggerRepository& logger, std::shared_ptr<ConnectivityService> connectivity,
                     std::shared_ptr<SessionHooks> hooks)
    : logger_(logger), connectivity_(std::move(connectivity)), hooks_(std::move(hooks)) {
    // No override exists yet, so the default is the right start. dio_ must be set before
    // interceptors can be added to it.
    dio_ = std::make_unique<platform::http::HttpClient>(baseOptions(defaultBaseUrl()));
    dio_->addInterceptor(std::make_shared<RequestStep>(*this));
    // Also kept as a member because requestsWaitingForRefresh reads its count.
    errorStep_ = std::make_shared<ErrorStep>(*this);
    dio_->addInterceptor(errorStep_);
}

int DioClient::requestsWaitingForRefresh() const {
    return errorStep_->waitingForRefresh();
}

DioClient::~DioClient() = default;

platform::http::BaseOptions DioClient::baseOptions(const QString& baseUrl) {
    platform::http::BaseOptions options;
    options.baseUrl = baseUrl;
    options.contentType = "application/json";
    options.inactivityTimeout = platform::http::kDefaultInactivityTimeout;
    options.http2Allowed = true;
    return options;
}

// Looked up anew on each call, but dio_ takes it over only at construction and in updateBaseUrl.
// Load EnvConfig before the client is first made.
QString DioClient::defaultBaseUrl() {
    return EnvConfig::value(QStringLiteral("API_URL")).value_or(QString());
}

QString DioClient::baseUrl() const {
    return override_ && !override_->isEmpty() ? *override_ : defaultBaseUrl();
}

void DioClient::updateBaseUrl(const std::optional<QString>& url) {
    // No value, an empty text and a text of blanks all clear the override and bring back the
    // default.
    const QString trimmed = url ? url->trimmed() : QString();
    override_ = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    // The override is set first because baseUrl() reads it.
    if (dio_->options().baseUrl != baseUrl()) {
        dio_->options().baseUrl = baseUrl();
    }
    const QString line = override_ ? QStringLiteral("Using override API base URL: ") + *override_
                                   : QStringLiteral("Using default API base URL: ") + defaultBaseUrl();
    logger_.info(line.toStdString(), "DioClient");
}

bool DioClient::isUnauthenticatedApiPath(const QString& path) {
    static const std::array<QString, 7> kPaths = {QStringLiteral("/login"),
                                                  QStringLiteral("/register"),
                                                  QStringLiteral("/requestPasswordReset"),
                                                  QStringLiteral("/resetPassword"),
                                                  QStringLiteral("/requestEmailVerification"),
                                                  QStringLiteral("/verifyEmailWithCode"),
                                                  QStringLiteral("/refreshToken")};
    QString normalized = path;
    // Drops one trailing slash, so /login/ matches. The size test keeps a lone slash from becoming
    // empty. Otherwise the whole path must match, case included: /login?x=1 does not.
    if (normalized.size() > 1 && normalized.endsWith(QLatin1Char('/'))) {
        normalized.chop(1);
    }
    return std::find(kPaths.begin(), kPaths.end(), normalized) != kPaths.end();
}

}  // namespace tandrell::core
