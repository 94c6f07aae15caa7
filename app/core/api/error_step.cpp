/*
 * Turns a failed request into a typed error or, when the access token has expired, into the
 * response of a retry. Requests that fail together share one refresh: the first starts it, the
 * others wait for it, and then each retries on its own. The refresh fetches a new token pair and
 * lets the session hooks store it before any request goes on. The client may be destroyed during a
 * wait, so a lifetime token is tested before the client is used again.
 */
#include "core/api/error_step.h"

#include "core/api/api_exceptions.h"
#include "core/api/dio_client.h"
#include "core/api/error_mapping.h"

namespace tandrell::core {

namespace {

using platform::http::describeFailure;
using platform::http::Json;
using platform::http::NestedFailure;

// Rethrowing is the way to look inside an exception pointer. The copy returned is a plain
// HttpError, so callers that pass a failure on must rethrow the pointer to keep its exact type.
std::optional<HttpError> asHttpError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

Underlying nested(std::exception_ptr failure) {
    return std::make_shared<NestedFailure>(std::move(failure));
}

// What a waiter receives when the shared refresh failed: the same failure rebuilt on its own request.
std::exception_ptr forWaiter(const std::exception_ptr& failure, const RequestOptions& request) {
    // Handlers are tried in order, so the two refresh types stand ahead of the general HttpError,
    // which is passed on without being rebuilt.
    try {
        std::rethrow_exception(failure);
    } catch (const RefreshTokenExpiredException& e) {
        return std::make_exception_ptr(RefreshTokenExpiredException(request, e.response(), e.message()));
    } catch (const NetworkRefreshException& e) {
        return std::make_exception_ptr(NetworkRefreshException(request, e.message(), e.underlying()));
    } catch (const HttpError&) {
        return failure;
    } catch (...) {
        return std::make_exception_ptr(NetworkRefreshException(
            request, QString::fromUtf8("Awaited refresh failed: ") + describeFailure(failure),
            nested(failure)));
    }
}

// A missing or null member gives no value, which the caller reports as an incomplete payload. A
// member of another type throws and is wrapped as a refresh failure there.
std::optional<std::string> tokenMember(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("member data.") + key + " of /refreshToken must be a text");
    }
    return it->get<std::string>();
}

// A failure that meets an API client destroyed meanwhile: handed on as a cancelled request.
HttpError clientGone(const RequestOptions& request) {
    return HttpError(request, std::nullopt, platform::http::ErrorKind::Cancel,
                     QString::fromUtf8("The API client was destroyed"));
}

}  // namespace

QCoro::Task<platform::http::Response> ErrorStep::onError(std::exception_ptr failure) {
    auto error = asHttpError(failure);
    // A failure that is not a client error has no request or status to judge and goes on
    // untouched.
    if (!error) {
        std::rethrow_exception(failure);
    }
    bool needsRefresh = false;
    if (auto mapped = mapFailure(*error, needsRefresh)) {
        std::rethrow_exception(mapped);
    }
    if (!needsRefresh) {
        std::rethrow_exception(failure);
    }
    // The retry runs through the same interceptors, so a second token failure comes back here with
    // the mark set. Without this test, refresh and retry could repeat without end.
    if (error->request().extra.contains(kRetriedAfterRefresh)) {
        // Bounded to one refresh per request: the session stays, the caller decides.
        throw UnauthorizedException(error->request(), error->response(),
                                    messageMember(error->response()).value_or(QString()));
    }
    QCoro::Task<platform::http::Response> refreshing = refreshAndRetry(std::move(*error));
    platform::http::Response response = co_await refreshing;
    co_return response;
}

QCoro::Task<platform::http::Response> ErrorStep::refreshAndRetry(HttpError error) {
    auto alive = client_.lifetimeToken();
    RequestOptions request = error.request();
    // Nothing is awaited between this test and the start of the shared run: one refresh at a time.
    const bool starter = !refresh_.running();
    std::string refreshToken;
    // Only the starter needs the refresh token. If the session has none, the request fails as
    // expired at once, without asking the server.
    if (starter) {
        const auto token = client_.hooks().refreshToken();
        if (!token || token->empty()) {
            throw RefreshTokenExpiredException(request, error.response(),
                                               QString::fromUtf8("No refresh token available"));
        }
        refreshToken = *token;
        client_.logger().debug("Access token expired, trying to refresh...");
    }
    // Not a coroutine itself: it passes copies to refreshTokens, whose frame then owns them, so
    // this closure need not outlive the refresh. A waiter's version carries an empty refresh token
    // and must not be the one that runs.
    std::function<QCoro::Task<TokenPair>()> start = [this, refreshToken, request] {
        return refreshTokens(refreshToken, request);
    };
    std::exception_ptr failure;
    TokenPair tokens;
    try {
        QCoro::Task<TokenPair> shared = refresh_.run(start);
        tokens = co_await shared;
    } catch (...) {
        // Kept for later, so that the lifetime test comes before either outcome is handled.
        failure = std::current_exception();
    }
    // alive is a local and can be asked even when the client is gone; the hooks below are reached
    // through client_ and cannot.
    if (alive.gone("token refresh")) {
        throw clientGone(request);
    }
    if (failure) {
        // The starter's failure is already built on its request; every waiter gets it rebuilt on its own.
        std::rethrow_exception(starter ? failure : forWaiter(failure, request));
    }
    // Waiters retry with what the session holds after the rotation, the starter with what the server gave.
    std::string token = starter ? tokens.accessToken : client_.hooks().accessToken().value_or(std::string());
    QCoro::Task<platform::http::Response> retrying = retry(std::move(request), std::move(token));
    platform::http::Response response = co_await retrying;
    co_return response;
}

// The one refresh that concurrent requests share: new tokens, then the session's rotation.
QCoro::Task<ErrorStep::TokenPair> ErrorStep::refreshTokens(std::string refreshToken, RequestOptions request) {
    auto alive = client_.lifetimeToken();
    QCoro::Task<TokenPair> requesting = requestNewTokens(std::move(refreshToken), request);
    const TokenPair tokens = co_await requesting;
    if (alive.gone("token refresh")) {
        throw clientGone(request);
    }
    // Rotation finishes before the tokens are returned, because waiters read their access token
    // from the session once the shared run ends.
    QCoro::Task<> rotating = rotate(tokens);
    co_await rotating;
    co_return tokens;
}

QCoro::Task<platform::http::Response> ErrorStep::retry(RequestOptions request, std::string token) {
    // A waiter may find no token in the session; the request then keeps the Authorization header
    // it had.
    if (!token.empty()) {
        request.headers.set("Authorization", "Bearer " + QByteArray::fromStdString(token));
    }
    // Set before the fetch, so that onError sees it if this attempt fails too.
    request.extra[kRetriedAfterRefresh] = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<platform::http::Response> fetching = client_.dio().fetch(request);
        platform::http::Response response = co_await fetching;
        co_return response;
    } catch (const HttpError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    throw HttpError(
        request, std::nullopt, ErrorKind::Unknown,
        QString::fromUtf8("Request retry after token refresh failed: ") + describeFailure(failure),
        nested(failure));
}

QCoro::Task<ErrorStep::TokenPair> ErrorStep::requestNewTokens(std::string refreshToken,
                                                              RequestOptions request) {
    auto alive = client_.lifetimeToken();
    // A client of its own: no interceptors, no session header, HTTP/1.1, not logged.
    auto options = DioClient::baseOptions(client_.baseUrl());
    options.http2Allowed = false;
    // Time-out and TLS settings are taken from the live client, so changes made to it after
    // construction hold for the refresh as well.
    options.inactivityTimeout = client_.dio().options().inactivityTimeout;
    options.sslConfiguration = client_.dio().options().sslConfiguration;
    platform::http::HttpClient refreshClient(options, client_.dio().manager());

    std::exception_ptr failure;
    std::optional<TokenPair> tokens;
    try {
        Json body{{"refreshToken", refreshToken}};
        auto refreshRequest = refreshClient.newRequest(platform::http::Method::Post,
                                                       QString::fromUtf8("/refreshToken"), std::move(body));
        QCoro::Task<platform::http::Response> fetching = refreshClient.fetch(std::move(refreshRequest));
        const auto response = co_await fetching;
        // Thrown inside the try block, but the first handler lets this type through, so it is
        // neither logged nor wrapped a second time.
        if (response.data.is_null()) {
            throw NetworkRefreshException(request, QString::fromUtf8("null response from /refreshToken"));
        }
        // Tested in this order because at() may be called only once the body is known to be an
        // object with that member. The error thrown here is caught below, logged and wrapped.
        if (!response.data.is_object() || !response.data.contains("data") ||
            !response.data.at("data").is_object()) {
            throw std::runtime_error("the body of /refreshToken or its member data is not a JSON object");
        }
        const auto access = tokenMember(response.data.at("data"), "accessToken");
        const auto renewed = tokenMember(response.data.at("data"), "refreshToken");
        // Both tokens must be present and not empty. An access token with an empty refresh token
        // is refused, so half a pair never reaches the session.
        if (!access || access->empty() || !renewed || renewed->empty()) {
            throw NetworkRefreshException(request,
                                          QString::fromUtf8("incomplete token payload from /refreshToken"));
        }
        tokens = TokenPair{*access, *renewed};
    } catch (const NetworkRefreshException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the logger is used. The pair is held in a local until here, so a late success
    // is dropped as well.
    if (alive.gone("token refresh")) {
        throw clientGone(request);
    }
    if (tokens) {
        co_return *tokens;
    }
    const QString text = describeFailure(failure);
    client_.logger().error(("Token refresh failed: " + text).toStdString());
    const auto error = asHttpError(failure);
    // Only a 401 means that the refresh token was refused and the session is over. A 500 or a
    // time-out becomes a network failure that keeps its cause, so the two can be told apart.
    if (error && error->response() && error->response()->statusCode == 401) {
        throw RefreshTokenExpiredException(request, error->response(),
                                           QString::fromUtf8("Refresh token rejected by server"));
    }
    throw NetworkRefreshException(request, QString::fromUtf8("Network error during token refresh: ") + text,
                                  nested(failure));
}

// Tells the session about the new pair, one hook after the other; a hook that is not set is
// skipped. A failing hook is only logged, so the retry still takes place.
QCoro::Task<> ErrorStep::rotate(TokenPair tokens) {
    auto alive = client_.lifetimeToken();
    // The hooks are process-wide and outlive the client.
    const SessionHooks& hooks = client_.hooks();
    std::exception_ptr failure;
    if (hooks.onTokensRotated) {
        try {
            QCoro::Task<> rotated = hooks.onTokensRotated(tokens.accessToken, tokens.refreshToken);
            co_await rotated;
        } catch (...) {
            failure = std::current_exception();
        }
        // Logging goes through the client, so this test comes first. Returning quietly is enough,
        // as refreshAndRetry makes its own test and ends the request as cancelled.
        if (alive.gone("token rotation")) {
            co_return;
        }
        if (failure) {
            client_.logger().warning(
                ("onTokensRotated hook threw (non-fatal): " + describeFailure(failure)).toStdString());
            // Cleared so that the first hook's failure is not reported again as the second's.
            failure = nullptr;
        }
    }
    if (hooks.onAccessTokenRotated) {
        try {
            QCoro::Task<> rotated = hooks.onAccessTokenRotated();
            co_await rotated;
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.gone("token rotation")) {
            co_return;
        }
        if (failure) {
            client_.logger().warning(
                ("onAccessTokenRotated hook threw (non-fatal): " + describeFailure(failure)).toStdString());
        }
    }
}

}  // namespace tandrell::core
