#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace platform::gateway {

// Base of every failure of the gateway client.
class GatewayError : public std::runtime_error {
public:
    explicit GatewayError(const QString& text);
};

// A request got no final reply within its transaction limit.
class GatewayTimeoutError : public GatewayError {
public:
    using GatewayError::GatewayError;
};

// The WebSocket is not open, could not be opened, or was lost while the request waited.
class GatewayClosedError : public GatewayError {
public:
    using GatewayError::GatewayError;
};

// The gateway sent something this client cannot read: not JSON, nested too deep, or a reply without what its
// kind needs (a session's or handle's id). The message is dropped; a request it answered fails with this.
class GatewayProtocolError : public GatewayError {
public:
    using GatewayError::GatewayError;
};

// The gateway itself refused the request ({"janus": "error"}); e.g. 403 for a missing token.
class GatewayRequestError : public GatewayError {
public:
    GatewayRequestError(int code, const QString& reason);
    int code() const { return code_; }

private:
    int code_;
};

// A plugin answered with an error. The text holds both the plugin's words and
// "error_code: N", so callers can match either ("No such room", "error_code: 485").
class PluginError : public GatewayError {
public:
    PluginError(int code, const QString& error);
    int code() const { return code_; }
    const QString& error() const { return error_; }

private:
    int code_;
    QString error_;
};

}  // namespace platform::gateway
