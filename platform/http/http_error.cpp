/*
 * Builds the client's exceptions and turns failures into text. describeFailure chooses between
 * HttpError::toString and what(), and NestedFailure uses it to keep a text beside the captured
 * exception. HttpError and NestedFailure store their text as UTF-8 bytes, so the pointer from
 * what() stays valid as long as the exception object.
 */
#include "platform/http/http_error.h"

namespace platform::http {

QString errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::ConnectionTimeout:
            return QStringLiteral("connection timeout");
        case ErrorKind::SendTimeout:
            return QStringLiteral("send timeout");
        case ErrorKind::ReceiveTimeout:
            return QStringLiteral("receive timeout");
        case ErrorKind::BadCertificate:
            return QStringLiteral("bad certificate");
        case ErrorKind::BadResponse:
            return QStringLiteral("bad response");
        case ErrorKind::Cancel:
            return QStringLiteral("cancel");
        case ErrorKind::ConnectionError:
            return QStringLiteral("connection error");
        case ErrorKind::Unknown:
            return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new kind is not handled.
    return QStringLiteral("unknown");
}

TransportError::TransportError(Category category, QNetworkReply::NetworkError code, const QString& message)
    : std::runtime_error(message.toStdString()), category_(category), code_(code) {}

HttpError::HttpError(RequestOptions request, std::optional<Response> response, ErrorKind kind,
                     QString message, std::shared_ptr<const std::exception> underlying)
    : request_(std::move(request)),
      response_(std::move(response)),
      kind_(kind),
      message_(std::move(message)),
      underlying_(std::move(underlying)) {
    // Read from the member, since the parameter has been moved from. what() thus gives the message
    // alone, while toString() adds type name and kind.
    what_ = message_.toUtf8();
}

QString HttpError::toString() const {
    return typeName() + QStringLiteral(" [") + errorKindName(kind_) + QStringLiteral("]: ") + message_;
}

NestedFailure::NestedFailure(std::exception_ptr failure) : failure_(std::move(failure)) {
    try {
        // Rethrowing is the way to look at the object behind an exception_ptr. For anything not
        // derived from std::exception, original_ stays null.
        std::rethrow_exception(failure_);
    } catch (const std::exception& e) {
        original_ = &e;  // stays alive as long as failure_ holds it
    } catch (...) {
    }
    text_ = describeFailure(failure_).toUtf8();
}

QString describeFailure(const std::exception& failure) {
    // The cast matches derived classes too, and their own toString() is then used.
    if (const auto* error = dynamic_cast<const HttpError*>(&failure)) {
        return error->toString();
    }
    return QString::fromUtf8(failure.what());
}

// The pointer must not be null, here and in NestedFailure: rethrowing a null exception_ptr is
// undefined behaviour.
QString describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return describeFailure(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace platform::http
