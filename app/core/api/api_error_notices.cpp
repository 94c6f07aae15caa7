/*
 * Turns a failed API call into one text for the user and passes it to a notifier. A failure
 * travels as an exception_ptr and is rethrown inside small helpers, so its C++ class picks the
 * branch. Transport problems are settled first; after that come the error's own message, the
 * caller's fallback and the generic text. The exception_ptr must not be null, because
 * std::rethrow_exception requires a real exception.
 */
#include "core/api/api_error_notices.h"

#include "core/api/api_exceptions.h"
#include "core/api/error_mapping.h"

namespace tandrell::core {

namespace {

enum class Transport { Timeout, Offline, None };

// Rules 1 to 4: which fixed text a failure takes, if any.
Transport transportKind(const std::exception_ptr& failure) {
    // The two specific classes derive from HttpError, so their handlers must stay above the
    // HttpError one or it would take them first.
    try {
        std::rethrow_exception(failure);
    } catch (const RequestTimeoutException&) {
        return Transport::Timeout;
    } catch (const NetworkException&) {
        return Transport::Offline;
    } catch (const HttpError& error) {
        // Covers an HttpError of another class that still counts as a time-out; it is tested
        // before the network check, so a time-out wins if both match.
        if (isTimeoutError(error)) {
            return Transport::Timeout;
        }
        return isNetworkDioException(error) ? Transport::Offline : Transport::None;
    } catch (...) {
        return Transport::None;
    }
}

std::optional<QString> clientErrorMessage(const std::exception_ptr& failure, bool& isClientError) {
    isClientError = false;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError& error) {
        isClientError = true;
        // An empty message becomes nullopt, which lets the caller's fallback take over instead of
        // a blank notice.
        return error.message().isEmpty() ? std::nullopt : std::optional<QString>(error.message());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

QString userMessageForApiError(const std::exception_ptr& failure, const std::optional<QString>& fallback) {
    switch (transportKind(failure)) {
        case Transport::Timeout:
            return QString::fromLatin1(kTimeoutUserMessage);
        case Transport::Offline:
            return QString::fromLatin1(kOfflineUserMessage);
        case Transport::None:
            break;
    }
    bool isClientError = false;
    if (auto message = clientErrorMessage(failure, isClientError)) {
        return *message;
    }
    // An empty fallback counts as none: a fallback of "" gives the generic text, "Upload failed"
    // is returned as it is.
    return fallback && !fallback->isEmpty() ? *fallback : QString::fromLatin1(kGenericUserMessage);
}

// False for other HttpErrors too, even though userMessageForApiError still finds a text for them.
bool isUserNotifiableTransportError(const std::exception_ptr& failure) {
    return transportKind(failure) != Transport::None;
}

void notifyApiError(ErrorNotifier& notifier, const std::exception_ptr& failure,
                    const std::optional<QString>& fallback) {
    QString message = userMessageForApiError(failure, fallback);
    if (message.isEmpty()) {
        message = QString::fromLatin1(kGenericUserMessage);
    }
    notifier.notify(QStringLiteral("error"), message);
}

}  // namespace tandrell::core
