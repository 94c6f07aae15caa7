#include "platform/http/request_options.h"

namespace platform::http {

QByteArray methodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Patch:
            return "PATCH";
        case Method::Delete:
            return "DELETE";
    }
    return "GET";
}

QUrl RequestOptions::url() const {
    if (path.startsWith(QLatin1String("http:")) || path.startsWith(QLatin1String("https:"))) {
        return QUrl(path);
    }
    const QString joined = baseUrl + path;
    // A base URL ending in "/" and a path starting with "/" must not give "//"; only the part before
    // the query or fragment is touched.
    const qsizetype schemeEnd = joined.indexOf(QLatin1String("://"));
    const qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = start;
    while (end < joined.size() && joined[end] != QLatin1Char('?') && joined[end] != QLatin1Char('#')) {
        ++end;
    }
    QString middle = joined.mid(start, end - start);
    while (middle.contains(QLatin1String("//"))) {
        middle.replace(QLatin1String("//"), QLatin1String("/"));
    }
    return QUrl(joined.left(start) + middle + joined.mid(end));
}

}  // namespace platform::http
