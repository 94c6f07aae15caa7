/*
 * Finds the route for a request and gives endpoint handlers checked access to its input. The typed
 * readers go through member() and throw BadInput, so a handler can read its input straight through
 * without testing each value.
 */
#include "api_router.h"

namespace tandrell::testkit {

const Json& ApiCall::member(const char* key) const {
    // An explicit null counts as missing, so text() and integer() never see one.
    if (!body.is_object() || !body.contains(key) || body.at(key).is_null()) {
        throw BadInput{QStringLiteral("missing member %1").arg(QLatin1String(key))};
    }
    return body.at(key);
}

QString ApiCall::text(const char* key) const {
    const Json& value = member(key);
    if (!value.is_string()) {
        throw BadInput{QStringLiteral("member %1 must be a text").arg(QLatin1String(key))};
    }
    return QString::fromStdString(value.get<std::string>());
}

std::int64_t ApiCall::integer(const char* key) const {
    const Json& value = member(key);
    // A value written as 3.0 is refused too, since it is parsed as a floating-point number.
    if (!value.is_number_integer()) {
        throw BadInput{QStringLiteral("member %1 must be an integer").arg(QLatin1String(key))};
    }
    return value.get<std::int64_t>();
}

QString ApiCall::absoluteAddress(const QString& path) const {
    const QByteArray host = request.header("Host").value_or(QByteArray("127.0.0.1"));
    return QStringLiteral("http://") + QString::fromLatin1(host) + path;
}

std::optional<QString> ApiCall::field(const QString& name) const {
    for (const auto& part : request.parts) {
        if (part.name == name && !part.fileName) {
            return QString::fromUtf8(part.bytes);
        }
    }
    return std::nullopt;
}

void ApiRouter::add(const QByteArray& method, const QString& path, EndpointHandler handler,
                    bool requiresSession) {
    // One exact route is kept per path: adding the same path again replaces it, even with another
    // method.
    routes_.insert(path, ApiRoute{method, requiresSession, std::move(handler)});
}

void ApiRouter::addPrefix(const QByteArray& method, const QString& prefix, EndpointHandler handler,
                          bool requiresSession) {
    prefixRoutes_.emplace_back(prefix, ApiRoute{method, requiresSession, std::move(handler)});
}

const ApiRoute* ApiRouter::find(const QString& path, const QByteArray& method) const {
    auto it = routes_.constFind(path);
    if (it != routes_.constEnd()) {
        // The method is not compared here, so the caller has to check it.
        return &it.value();
    }
    for (const auto& [prefix, route] : prefixRoutes_) {
        // The first matching prefix in order of registration wins, not the longest.
        if (path.startsWith(prefix) && (method.isEmpty() || route.method == method)) {
            return &route;
        }
    }
    return nullptr;
}

}  // namespace tandrell::testkit
