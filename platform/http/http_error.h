#pragma once

#include "platform/http/request_options.h"
#include "platform/http/response.h"

#include <QNetworkReply>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform::http {

enum class ErrorKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancel,
    ConnectionError,
    Unknown,
};

QString errorKindName(ErrorKind kind);

// A failure below HTTP: socket, TLS, protocol or other input/output error of the transport.
class TransportError : public std::runtime_error {
public:
    enum class Category { Socket, Tls, Protocol, Other };
    TransportError(Category category, QNetworkReply::NetworkError code, const QString& message);
    Category category() const { return category_; }
    QNetworkReply::NetworkError code() const { return code_; }

private:
    Category category_;
    QNetworkReply::NetworkError code_;
};

// The inactivity limit of a request ran out.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Any failure kept as the underlying error of another: its text form and the original exception.
class NestedFailure : public std::exception {
public:
    explicit NestedFailure(std::exception_ptr failure);
    const std::exception_ptr& failure() const { return failure_; }
    // The original when it is (or derives from) std::exception.
    const std::exception* original() const { return original_; }
    const char* what() const noexcept override { return text_.constData(); }

private:
    std::exception_ptr failure_;
    const std::exception* original_ = nullptr;
    QByteArray text_;
};

// The client's error: the request, the response when there is one, the kind, a message and the
// underlying error. Its text never holds headers or bodies.
class HttpError : public std::exception {
public:
    HttpError(RequestOptions request, std::optional<Response> response, ErrorKind kind, QString message,
              std::shared_ptr<const std::exception> underlying = nullptr);

    const RequestOptions& request() const { return request_; }
    const std::optional<Response>& response() const { return response_; }
    ErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }
    const std::shared_ptr<const std::exception>& underlying() const { return underlying_; }

    // "<type name> [<kind>]: <message>"
    virtual QString toString() const;
    virtual QString typeName() const { return QStringLiteral("HttpError"); }
    const char* what() const noexcept override { return what_.constData(); }

private:
    RequestOptions request_;
    std::optional<Response> response_;
    ErrorKind kind_;
    QString message_;
    std::shared_ptr<const std::exception> underlying_;
    QByteArray what_;
};

// The text form of any failure: HttpError::toString, what() of another exception, or "unknown error".
QString describeFailure(const std::exception_ptr& failure);
QString describeFailure(const std::exception& failure);

}  // namespace platform::http
