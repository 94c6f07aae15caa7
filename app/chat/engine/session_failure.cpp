/*
 * Sorts a caught exception into the failures the chat engine tells apart by rethrowing it and
 * letting the first matching handler name it.
 */
#include "chat/engine/session_failure.h"

#include "core/api/api_exceptions.h"

namespace tandrell::chat {

// `failure` must hold an exception, because std::rethrow_exception has undefined behaviour on a
// null pointer.
SessionFailure classifyFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const core::RefreshTokenExpiredException&) {
        return SessionFailure::refreshTokenExpired;
    } catch (const core::NetworkRefreshException&) {
        return SessionFailure::networkRefresh;
    } catch (const core::UnauthorizedException&) {
        return SessionFailure::unauthorized;
    } catch (const core::ForbiddenException&) {
        return SessionFailure::forbidden;
    } catch (...) {
        return SessionFailure::other;
    }
}

std::string failureText(const std::exception_ptr& failure) {
    return platform::http::describeFailure(failure).toStdString();
}

}  // namespace tandrell::chat
