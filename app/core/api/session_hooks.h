#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>

namespace tandrell::core {

// The only way the API client reaches the session. A hook that is not set behaves as one that
// yields nothing.
struct SessionHooks {
    std::function<std::optional<std::string>()> accessTokenProvider;
    std::function<std::optional<std::string>()> refreshTokenProvider;
    std::function<QCoro::Task<>(std::string accessToken, std::string refreshToken)> onTokensRotated;
    std::function<QCoro::Task<>()> onAccessTokenRotated;

    std::optional<std::string> accessToken() const {
        return accessTokenProvider ? accessTokenProvider() : std::nullopt;
    }
    std::optional<std::string> refreshToken() const {
        return refreshTokenProvider ? refreshTokenProvider() : std::nullopt;
    }
};

}  // namespace tandrell::core
