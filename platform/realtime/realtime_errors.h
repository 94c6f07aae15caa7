#pragma once

#include <QString>

#include <stdexcept>

namespace platform::realtime {

// Base of every failure this library reports; `code` follows the protocol's numbering where the
// server gave one.
class RealtimeError : public std::runtime_error {
public:
    RealtimeError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Waiting for a connection or subscription took longer than allowed.
class RealtimeTimeoutError : public RealtimeError {
public:
    explicit RealtimeTimeoutError(const QString& message) : RealtimeError(1, message) {}
};

// The connection or subscription ended for good while someone waited for it.
class RealtimeClosedError : public RealtimeError {
public:
    using RealtimeError::RealtimeError;
};

// Thrown by a token callback to say the user may no longer connect or subscribe: the client stops
// instead of retrying.
class RealtimeUnauthorizedError : public RealtimeError {
public:
    explicit RealtimeUnauthorizedError(const QString& message = QStringLiteral("unauthorized"))
        : RealtimeError(1, message) {}
};

// A second subscription to a channel the client already has one for.
class RealtimeDuplicateSubscriptionError : public RealtimeError {
public:
    explicit RealtimeDuplicateSubscriptionError(const QString& channel)
        : RealtimeError(0, QStringLiteral("duplicate subscription to ") + channel) {}
};

}  // namespace platform::realtime
