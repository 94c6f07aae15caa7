#pragma once

#include "platform/http/headers.h"
#include "platform/http/request_body.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <map>
#include <string>

namespace platform::http {

enum class Method { Get, Post, Put, Patch, Delete };

QByteArray methodName(Method method);

// Inactivity limit of one request: no byte sent or received for this long ends it.
inline constexpr std::chrono::milliseconds kDefaultInactivityTimeout{45'000};

// Everything needed to send (and send again) one request.
struct RequestOptions {
    Method method = Method::Get;
    QString baseUrl;
    QString path;
    Headers headers;
    RequestBody body;
    // Content type of a JSON or empty body; multipart and raw bodies bring their own.
    QByteArray contentType = "application/json";
    std::chrono::milliseconds inactivityTimeout = kDefaultInactivityTimeout;
    bool http2Allowed = true;
    int maxRedirects = 5;
    // Free per-request values for interceptors (for example a retry mark).
    std::map<std::string, QVariant> extra;

    // The base URL followed by the path; an absolute path (with a scheme) stands alone.
    QUrl url() const;
    bool hasBody() const { return !std::holds_alternative<std::monostate>(body); }
};

}  // namespace platform::http
