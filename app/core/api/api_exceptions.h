/*
 * Declares the exception classes with which API code reports failures. All of them derive directly
 * from HttpError and none from another, so a handler for one never catches a sibling, and their
 * handlers can stand in any order as long as a general HttpError handler comes last. The
 * constructors decide what a thrower must supply; typeName gives the class as text through a base
 * reference.
 */
#pragma once

#include "platform/http/http_error.h"

#include <optional>

namespace tandrell::core {

using platform::http::ErrorKind;
using platform::http::HttpError;
using platform::http::RequestOptions;
using platform::http::Response;
using Underlying = std::shared_ptr<const std::exception>;

// The nine failures of the API client. Callers tell them apart by class; each is an HttpError that
// carries the request, the response when there is one, and a message.

class RequestTimeoutException : public HttpError {
public:
    // The cause is a shared pointer to a const exception, so copies of this exception can share
    // it; nullptr means that no cause is known.
    RequestTimeoutException(RequestOptions request, QString message = {}, Underlying underlying = nullptr);
    QString typeName() const override { return QStringLiteral("RequestTimeoutException"); }
};

class NetworkException : public HttpError {
public:
    NetworkException(RequestOptions request, QString message = {}, Underlying originalError = nullptr);
    QString typeName() const override { return QStringLiteral("NetworkException"); }
};

// Not a NetworkException despite the similar role: a handler for NetworkException lets it pass on
// to the HttpError handler.
class NetworkRefreshException : public HttpError {
public:
    NetworkRefreshException(RequestOptions request, QString message = {}, Underlying originalError = nullptr);
    QString typeName() const override { return QStringLiteral("NetworkRefreshException"); }
};

class RefreshTokenExpiredException : public HttpError {
public:
    // The response may be left out, for an expiry noticed without a server answer.
    RefreshTokenExpiredException(RequestOptions request, std::optional<Response> response = std::nullopt,
                                 QString message = {});
    QString typeName() const override { return QStringLiteral("RefreshTokenExpiredException"); }
};

class BadRequestException : public HttpError {
public:
    // Here and in the classes below the response has no default, so the thrower has to decide:
    // pass the response or write std::nullopt.
    BadRequestException(RequestOptions request, std::optional<Response> response, QString message = {});
    QString typeName() const override { return QStringLiteral("BadRequestException"); }
};

class UnauthorizedException : public HttpError {
public:
    UnauthorizedException(RequestOptions request, std::optional<Response> response, QString message = {});
    QString typeName() const override { return QStringLiteral("UnauthorizedException"); }
};

class ForbiddenException : public HttpError {
public:
    ForbiddenException(RequestOptions request, std::optional<Response> response, QString message = {});
    QString typeName() const override { return QStringLiteral("ForbiddenException"); }
};

class NotFoundException : public HttpError {
public:
    NotFoundException(RequestOptions request, std::optional<Response> response, QString message = {});
    QString typeName() const override { return QStringLiteral("NotFoundException"); }
};

class ServerErrorException : public HttpError {
public:
    ServerErrorException(RequestOptions request, std::optional<Response> response, QString message = {});
    // The name is a literal kept in step with the class by hand; renaming the class does not
    // change it.
    QString typeName() const override { return QStringLiteral("ServerErrorException"); }
};

}  // namespace tandrell::core
