/*
 * Builds the texts of the gateway's errors; those with a code carry it both in the text and as a
 * number.
 */
#include "platform/gateway/gateway_errors.h"

namespace platform::gateway {
namespace {

// For example, "No such room" with 485 gives "No such room (error_code: 485)".
QString withCode(const QString& text, int code) {
    return QString("%1 (error_code: %2)").arg(text).arg(code);
}

}  // namespace

GatewayError::GatewayError(const QString& text) : std::runtime_error(text.toStdString()) {}

GatewayRequestError::GatewayRequestError(int code, const QString& reason)
    : GatewayError(withCode(reason, code)), code_(code) {}

PluginError::PluginError(int code, const QString& error)
    : GatewayError(withCode(error, code)), code_(code), error_(error) {}

}  // namespace platform::gateway
