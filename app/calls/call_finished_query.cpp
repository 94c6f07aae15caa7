/*
 * Asks the server for one call's status and reduces the answer to yes or no. The status text is
 * compared with the final ones; an exception instead becomes one error line, whose opening depends
 * on its type, and then false. A false therefore means either not over or not known.
 */
#include "calls/call_finished_query.h"

#include "core/api/api_exceptions.h"
#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "platform/http/http_error.h"

namespace tandrell::calls {
namespace {

constexpr const char* kTag = "isCallFinished";

// The log line's opening for the kind of failure.
std::string failureOpening(const std::exception_ptr& failure) {
    // Rethrown so that the catch clauses can sort it by type; the first match wins, so a derived
    // type must stand before its base.
    try {
        std::rethrow_exception(failure);
    } catch (const core::UnauthorizedException&) {
        return "Unauthorized in isCallFinished (not logging out): ";
    } catch (const core::RefreshTokenExpiredException&) {
        return "Token expired in isCallFinished (not logging out): ";
    } catch (const core::NetworkRefreshException&) {
        return "Network error in isCallFinished (not logging out): ";
    } catch (...) {
        return "isCallFinished error: ";
    }
}

}  // namespace

bool isFinalServerStatus(const std::string& status) {
    return status == "Hangup" || status == "Rejected" || status == "Finished";
}

QCoro::Task<bool> isCallFinishedOnServer(core::AuthRepository& repository, core::LoggerRepository& logger,
                                         std::string uuid) {
    try {
        QCoro::Task<core::models::GetCallStatus> asking = repository.getCallStatus(uuid);
        const core::models::GetCallStatus answer = co_await asking;
        // A missing status becomes the text "null", which shows in the log and matches no final
        // status, so the result is false.
        const std::string status = answer.callStatus.value_or("null");
        logger.debug("🟢 isCallFinished check for " + uuid + " status: " + status);
        co_return isFinalServerStatus(status);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::string text = platform::http::describeFailure(failure).toStdString();
        core::LogErrorDetails details;
        details.error = text;
        details.tag = kTag;
        logger.error(failureOpening(failure) + text, details);
    }
    co_return false;
}

}  // namespace tandrell::calls
