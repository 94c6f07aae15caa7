#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace platform::realtime {

// What asking the application for a token gave: a token, a refusal (an empty token or
// RealtimeUnauthorizedError: stop), or a failure to retry later.
struct TokenResult {
    enum class Kind { Token, Unauthorized, Failed };
    Kind kind = Kind::Failed;
    QString token;
    QString error;
};

// Never throws: every failure of the callback becomes a result.
QCoro::Task<TokenResult> fetchToken(std::function<QCoro::Task<QString>()> request);

}  // namespace platform::realtime
