/*
 * Sorts a failed request into a typed exception, an error to pass on unchanged, or a case for the
 * token refresh. The checks run in a fixed order: time-out, then network, then status and message,
 * so a time-out is never judged by its status. Wrapped failures are opened first, since the real
 * cause may lie under one or more layers. The functions keep no state; ErrorStep acts on the
 * result.
 */
#include "core/api/error_mapping.h"

#include "core/api/api_exceptions.h"

#include <set>

namespace tandrell::core {

namespace {

using platform::http::NestedFailure;
using platform::http::TimeoutError;
using platform::http::TransportError;

// Looks through a kept failure to the exception it holds.
const std::exception* unwrap(const std::exception* value) {
    while (const auto* nested = dynamic_cast<const NestedFailure*>(value)) {
        // A wrapper that holds nothing, or itself, is returned as it is; going on would give null
        // or never end.
        if (nested->original() == nullptr || nested->original() == value) {
            break;
        }
        value = nested->original();
    }
    return value;
}

bool isTimeoutKind(ErrorKind kind) {
    return kind == ErrorKind::ConnectionTimeout || kind == ErrorKind::SendTimeout ||
           kind == ErrorKind::ReceiveTimeout;
}

}  // namespace

std::optional<QString> messageMember(const std::optional<platform::http::Response>& response) {
    if (!response || !response->isJson || !response->data.is_object()) {
        return std::nullopt;
    }
    const auto it = response->data.find("message");
    if (it == response->data.end() || it->is_null()) {
        return std::nullopt;
    }
    // A message that is not a text is kept in its JSON form, so the number 42 becomes the text 42.
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

bool hasTokenPhrase(const QString& message) {
    for (const char* phrase : kTokenPhrases) {
        if (message.contains(QLatin1String(phrase), Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

const std::exception* rootCause(const platform::http::HttpError& error) {
    const std::exception* current = unwrap(error.underlying().get());
    // Starts with the error itself, so a chain that leads back to it also stops. With no
    // underlying error the result is null.
    std::set<const std::exception*> seen{&error};
    while (current != nullptr && !seen.contains(current)) {
        seen.insert(current);
        const auto* nested = dynamic_cast<const HttpError*>(current);
        // Anything but a client error is the root, and so is a client error with nothing beneath
        // it.
        if (nested == nullptr || nested->underlying() == nullptr) {
            break;
        }
        current = unwrap(nested->underlying().get());
    }
    return current;
}

bool isTimeoutError(const platform::http::HttpError& error) {
    return isTimeoutKind(error.kind()) ||
           dynamic_cast<const TimeoutError*>(unwrap(error.underlying().get())) != nullptr;
}

bool isNetworkDioException(const platform::http::HttpError& error) {
    // A response proves that the server was reached, and time-outs have their own exception, so
    // neither counts as a network failure.
    if (error.response() || isTimeoutError(error)) {
        return false;
    }
    const bool ioRoot = dynamic_cast<const TransportError*>(rootCause(error)) != nullptr;
    return error.kind() == ErrorKind::ConnectionError || ioRoot || error.kind() == ErrorKind::Unknown;
}

std::exception_ptr mapFailure(const platform::http::HttpError& error, bool& needsRefresh) {
    needsRefresh = false;
    const auto& request = error.request();
    const auto& response = error.response();
    if (isTimeoutError(error)) {
        return std::make_exception_ptr(RequestTimeoutException(request, error.message(), error.underlying()));
    }
    if (isNetworkDioException(error)) {
        return std::make_exception_ptr(NetworkException(request, error.message(), error.underlying()));
    }
    const int status = response ? response->statusCode : 0;  // 0: no response
    const auto message = messageMember(response);
    // A body that is not JSON has no message member, so its raw text is used instead.
    if (status == 403 && !response->isJson) {
        return std::make_exception_ptr(
            ForbiddenException(request, response, QString::fromUtf8(response->rawBody)));
    }
    // Must come before the switch: a 400 with this phrase would otherwise become a bad request. A
    // 401 with it ends here, without a refresh.
    if (message && message->contains(QLatin1String("Token not found")) && (status == 400 || status == 401)) {
        return std::make_exception_ptr(
            UnauthorizedException(request, response, QStringLiteral("Token not found")));
    }
    const QString text = message.value_or(QString());
    switch (status) {
        case 400:
            return std::make_exception_ptr(BadRequestException(request, response, text));
        case 403:
            return std::make_exception_ptr(ForbiddenException(request, response, text));
        case 404:
            return std::make_exception_ptr(NotFoundException(request, response, text));
        case 500:
            return std::make_exception_ptr(ServerErrorException(request, response, text));
        case 401:
            break;
        default:
            // Other statuses stay untyped: a 502, or 0 for a cancelled request, is passed on
            // unchanged.
            return nullptr;
    }
    // A 401 saying "jwt expired" goes on to the refresh; one saying "wrong password" ends here as
    // unauthorized.
    if (!message || !hasTokenPhrase(*message)) {
        return std::make_exception_ptr(UnauthorizedException(request, response, text));
    }
    needsRefresh = true;
    return nullptr;
}

}  // namespace tandrell::core
