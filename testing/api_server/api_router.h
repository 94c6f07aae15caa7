#pragma once

#include "api_reply.h"
#include "recorded_request.h"

#include <QHash>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tandrell::testkit {

// What an endpoint sees: the request, its JSON body (an empty object when none) and the
// signed-in client when the route requires a session.
struct ApiCall {
    const RecordedRequest& request;
    const Json& body;
    std::optional<int> clientId;
    // Adds a line about the double's data to its verbose output.
    std::function<void(const QString&)> note = {};

    // A member of the body or of the multipart fields; throws BadInput when missing.
    const Json& member(const char* key) const;
    QString text(const char* key) const;
    std::int64_t integer(const char* key) const;
    std::optional<QString> field(const QString& name) const;  // multipart text field
    // A path of the double as the client reached it, so it loads from anywhere the API does.
    QString absoluteAddress(const QString& path) const;
};

// Thrown by an endpoint for a malformed request; the server answers 400 with its text.
struct BadInput {
    QString message;
};

using EndpointHandler = std::function<ApiReply(const ApiCall&)>;

struct ApiRoute {
    QByteArray method;
    bool requiresSession = true;
    EndpointHandler handler;
};

// Endpoints by path. Families of endpoints register themselves here.
class ApiRouter {
public:
    void add(const QByteArray& method, const QString& path, EndpointHandler handler,
             bool requiresSession = true);
    // One route for every path that starts with `prefix`; an exact route wins.
    void addPrefix(const QByteArray& method, const QString& prefix, EndpointHandler handler,
                   bool requiresSession = true);
    // With a method, prefix routes of other methods are passed over (one prefix may serve GET and HEAD).
    const ApiRoute* find(const QString& path, const QByteArray& method = {}) const;

private:
    QHash<QString, ApiRoute> routes_;
    std::vector<std::pair<QString, ApiRoute>> prefixRoutes_;
};

}  // namespace tandrell::testkit
