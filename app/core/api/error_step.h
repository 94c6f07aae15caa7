#pragma once

#include "platform/async/shared_operation.h"
#include "platform/http/http_error.h"
#include "platform/http/interceptor.h"

#include <memory>
#include <string>

namespace tandrell::core {

class DioClient;

// The error half of the client's interceptor pair: every failure becomes one of the nine typed
// exceptions, and a 401 naming an expired or invalid token is answered by one shared refresh and a
// retry of the request.
class ErrorStep : public platform::http::Interceptor {
public:
    explicit ErrorStep(DioClient& client) : client_(client) {}
    QCoro::Task<platform::http::Response> onError(std::exception_ptr error) override;

    // Requests waiting for the refresh that runs now (0 when none runs).
    int waitingForRefresh() const { return refresh_.waiting(); }

    // Marks a request already retried after a refresh: it never starts or waits for another one.
    static constexpr const char* kRetriedAfterRefresh = "tandrell.retriedAfterRefresh";

private:
    struct TokenPair {
        std::string accessToken;
        std::string refreshToken;
    };

    QCoro::Task<platform::http::Response> refreshAndRetry(platform::http::HttpError error);
    QCoro::Task<TokenPair> refreshTokens(std::string refreshToken, platform::http::RequestOptions request);
    QCoro::Task<TokenPair> requestNewTokens(std::string refreshToken, platform::http::RequestOptions request);
    QCoro::Task<> rotate(TokenPair tokens);
    QCoro::Task<platform::http::Response> retry(platform::http::RequestOptions request, std::string token);

    DioClient& client_;
    // The refresh in flight that other failing requests wait for.
    platform::async::SharedOperation<TokenPair> refresh_;
};

}  // namespace tandrell::core
