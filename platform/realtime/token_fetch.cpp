/*
 * Runs the application's token callback as a coroutine and folds its outcome, whether value or
 * exception, into one result.
 */
#include "platform/realtime/token_fetch.h"

#include "platform/realtime/realtime_errors.h"

namespace platform::realtime {

QCoro::Task<TokenResult> fetchToken(std::function<QCoro::Task<QString>()> request) {
    TokenResult result;
    try {
        QCoro::Task<QString> asking = request();
        // The kind is set only after the await succeeds, so a general exception leaves it at its
        // default, Failed.
        result.token = co_await asking;
        result.kind = result.token.isEmpty() ? TokenResult::Kind::Unauthorized : TokenResult::Kind::Token;
    } catch (const RealtimeUnauthorizedError& error) {
        result.kind = TokenResult::Kind::Unauthorized;
        result.error = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
    } catch (...) {
        result.error = QStringLiteral("unknown failure");
    }
    co_return result;
}

}  // namespace platform::realtime
