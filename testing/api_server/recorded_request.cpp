/*
 * Finds a recorded header whatever its letter case, the first match winning, and writes a log line
 * that tells only whether a request was authorized.
 */
#include "recorded_request.h"

namespace tandrell::testkit {

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QString RecordedRequest::toLogLine() const {
    return QString::fromLatin1(method) + QLatin1Char(' ') + path +
           (authorization() ? QStringLiteral(" (authorized)") : QString()) +
           QStringLiteral(" %1 bytes").arg(body.size());
}

}  // namespace tandrell::testkit
