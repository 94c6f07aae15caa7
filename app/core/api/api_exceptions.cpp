/*
 * Builds the API client's exceptions by fixing, for each class, the ErrorKind, the default message
 * and whether a response is passed on to HttpError. The constructors hold no logic of their own
 * beyond that choice; request, response and cause are moved into the base. Since several classes
 * share a kind, the kind alone does not identify a failure.
 */
#include "core/api/api_exceptions.h"

namespace tandrell::core {

namespace {
// Replaces only a truly empty message: "" with "Bad request" gives "Bad request", while " " is
// kept. Because the classes below go through here, userMessageForApiError finds their default text
// before it looks at a caller's fallback.
QString orDefault(QString message, const char* fallback) {
    return message.isEmpty() ? QString::fromLatin1(fallback) : message;
}
}  // namespace

// Takes no response and passes nullopt, since a time-out means that no answer arrived in time.
RequestTimeoutException::RequestTimeoutException(RequestOptions request, QString message,
                                                 Underlying underlying)
    : HttpError(std::move(request), std::nullopt, ErrorKind::ConnectionTimeout,
                orDefault(std::move(message), "Request timed out"), std::move(underlying)) {}

NetworkException::NetworkException(RequestOptions request, QString message, Underlying originalError)
    : HttpError(std::move(request), std::nullopt, ErrorKind::ConnectionError,
                orDefault(std::move(message), "Network connection unavailable"), std::move(originalError)) {}

// Uses kind Unknown where NetworkException uses ConnectionError, so code that looks only at the
// kind does not see a connection failure here.
NetworkRefreshException::NetworkRefreshException(RequestOptions request, QString message,
                                                 Underlying originalError)
    : HttpError(std::move(request), std::nullopt, ErrorKind::Unknown,
                orDefault(std::move(message), "Network error during token refresh"),
                std::move(originalError)) {}

// Also kind Unknown, but it can carry the server's response, which NetworkRefreshException cannot.
RefreshTokenExpiredException::RefreshTokenExpiredException(RequestOptions request,
                                                           std::optional<Response> response, QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::Unknown,
                orDefault(std::move(message), "Refresh token expired")) {}

// This class and the three after it, up to NotFoundException, share kind BadResponse and differ in
// class and default message.
BadRequestException::BadRequestException(RequestOptions request, std::optional<Response> response,
                                         QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::BadResponse,
                orDefault(std::move(message), "Bad request")) {}

UnauthorizedException::UnauthorizedException(RequestOptions request, std::optional<Response> response,
                                             QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::BadResponse,
                orDefault(std::move(message), "normal Unauthorized access")) {}

ForbiddenException::ForbiddenException(RequestOptions request, std::optional<Response> response,
                                       QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::BadResponse,
                orDefault(std::move(message), "Access forbidden")) {}

NotFoundException::NotFoundException(RequestOptions request, std::optional<Response> response,
                                     QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::BadResponse,
                orDefault(std::move(message), "Resource not found")) {}

// Kind Unknown, not BadResponse as in the four classes above, so a test for BadResponse misses
// server errors.
ServerErrorException::ServerErrorException(RequestOptions request, std::optional<Response> response,
                                           QString message)
    : HttpError(std::move(request), std::move(response), ErrorKind::Unknown,
                orDefault(std::move(message), "Server error")) {}

}  // namespace tandrell::core
