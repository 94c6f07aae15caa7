/*
 * Serves HTTP requests from the registered endpoints, or bends the answer as a script for the path
 * demands. Each request is recorded, takes the next script for its path, and is then dropped,
 * parked, delayed or answered at once. Everything but an immediate drop is carried by a shared
 * Pending, which keeps the request and its responder alive until respond() runs. Endpoints run
 * inside respond(), so a late answer reflects the store as it is at that moment.
 */
#include "api_server.h"

#include "endpoint_families.h"
#include "multipart_parser.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace tandrell::testkit {

namespace {

QByteArray methodOf(const QHttpServerRequest& request) {
    switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        default:
            return "OTHER";
    }
}

RecordedRequest record(const QHttpServerRequest& request) {
    RecordedRequest out;
    out.method = methodOf(request);
    out.path = request.url().path();
    for (const auto& [name, value] : request.headers()) {
        out.headers.emplace_back(name, value);
    }
    out.body = request.body();
    const QByteArray contentType = out.header("Content-Type").value_or(QByteArray());
    if (contentType.toLower().startsWith("multipart/form-data")) {
        // A multipart body that cannot be parsed leaves the parts empty; the raw body is still
        // recorded.
        if (auto parts = parseMultipart(contentType, out.body)) {
            out.parts = std::move(*parts);
        }
    } else if (!out.body.isEmpty()) {
        // Parsing runs with exceptions off: malformed JSON comes back as discarded and leaves json
        // unset, so the request is still recorded and routed.
        Json parsed = Json::parse(out.body.begin(), out.body.end(), nullptr, false);
        if (!parsed.is_discarded()) {
            out.json = std::move(parsed);
        }
    }
    return out;
}

QString sessionFailure(ApiStore::TokenCheck check) {
    switch (check) {
        case ApiStore::TokenCheck::Missing:
            return QStringLiteral("Token not found");
        case ApiStore::TokenCheck::Invalid:
            return QStringLiteral("client token invalid");
        case ApiStore::TokenCheck::Expired:
            return QStringLiteral("jwt expired");
        case ApiStore::TokenCheck::Valid:
            break;
    }
    return {};
}

void write(QHttpServerResponder& responder, const ApiReply& reply,
           std::optional<qsizetype> cutBodyAt = std::nullopt) {
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (!reply.contentType.isEmpty()) {
        responder.writeHeader("Content-Type", reply.contentType);
    }
    for (const auto& [name, value] : reply.headers) {
        responder.writeHeader(name, value);
    }
    // The length is that of the whole body even when it is cut. With a 1000-byte body and a cut at
    // 400, the client is promised 1000 bytes and gets 400, which is how it notices the broken
    // download.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(cutBodyAt ? reply.body.left(*cutBodyAt) : reply.body);
}

}  // namespace

ApiServer::ApiServer(QObject* parent) : QAbstractHttpServer(parent) {
    registerAccountEndpoints(router_, store_);
    registerDeviceEndpoints(router_, store_);
    registerRealtimeEndpoints(router_, store_, link_);
    registerChatEndpoints(router_, store_, link_);
    registerCallEndpoints(router_, store_);
    registerLocaleEndpoints(router_, store_);
    registerFileEndpoints(router_, media_);
}

ApiServer::~ApiServer() {
    // Parked responders refer to sockets owned by the server: release them first.
    parked_.clear();
}

quint16 ApiServer::start(quint16 port) {
    // The real-time double starts first because its address is known only once it listens, and the
    // store must hold that address before an HTTP client can ask for it. If it fails, the HTTP
    // side is not started.
    if (!realtime_.listen()) {
        return 0;
    }
    store_.realtimeUrl = realtime_.url().toString();
    port_ = listen(QHostAddress::LocalHost, port);
    return port_;
}

QString ApiServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void ApiServer::script(const QString& path, ScriptedFailure failure) {
    scripts_[path].push_back(std::move(failure));
}

// Scripts for a path are used up in the order they were added. One with times = 2 serves two
// requests: the count goes from 2 to 1, then to 0, and the entry is removed. A count of -1 is
// never lowered, so that entry stays in front of later ones until the scripts are cleared.
std::optional<ScriptedFailure> ApiServer::takeScript(const QString& path) {
    auto it = scripts_.find(path);
    if (it == scripts_.end() || it->empty()) {
        return std::nullopt;
    }
    // Copied before the count changes, because pop_front() destroys the stored entry.
    ScriptedFailure failure = it->front();
    if (failure.times > 0 && --it->front().times == 0) {
        it->pop_front();
    }
    return failure;
}

std::vector<RecordedRequest> ApiServer::requestsTo(const QString& path) const {
    std::vector<RecordedRequest> out;
    for (const auto& request : requests_) {
        if (request.path == path) {
            out.push_back(request);
        }
    }
    return out;
}

int ApiServer::heldCount(const QString& path) const {
    int count = 0;
    for (const auto& pending : parked_) {
        // The socket pointer turns null once the socket is deleted, so a client that gave up no
        // longer counts as held.
        count += pending->request.path == path && !pending->stalled && pending->socket ? 1 : 0;
    }
    return count;
}

ApiReply ApiServer::answer(const RecordedRequest& request) {
    const ApiRoute* route = router_.find(request.path, request.method);
    // An exact route is found whatever its method, so a wrong method is caught here and gets the
    // same 404 as an unknown path.
    if (route == nullptr || route->method != request.method) {
        return ApiReply::message(404, QStringLiteral("Not found"));
    }
    std::optional<int> clientId;
    if (route->requiresSession) {
        int id = 0;
        const auto check = store_.checkAccessToken(request.authorization().value_or(QByteArray()), &id);
        // The id is filled in only for a valid token, so it must not be used before this check.
        if (check != ApiStore::TokenCheck::Valid) {
            return ApiReply::message(401, sessionFailure(check));
        }
        clientId = id;
    }
    // Static because the call keeps only a reference to its body.
    static const Json kEmptyObject = Json::object();
    // A JSON array or a bare value is replaced as well, so handlers can rely on an object and
    // report absent members as 400.
    const Json& body = request.json && request.json->is_object() ? *request.json : kEmptyObject;
    try {
        std::function<void(const QString&)> note = [this](const QString& line) {
            if (verbose_) {
                std::printf("  %s\n", line.toUtf8().constData());
                std::fflush(stdout);
            }
        };
        return route->handler(ApiCall{request, body, clientId, std::move(note)});
    } catch (const BadInput& bad) {
        // BadInput does not derive from std::exception, so it needs a handler of its own.
        return ApiReply::message(400, bad.message);
    } catch (const std::exception& e) {
        // Nothing may escape into Qt's event handling.
        return ApiReply::message(500, QStringLiteral("Internal error: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ApiServer::respond(Pending& pending) {
    // The client may have disconnected while the request was parked or delayed.
    if (!pending.socket) {
        return;
    }
    if (pending.dropOnRelease) {
        pending.socket->abort();
        return;
    }
    // A scripted reply replaces the endpoint entirely: no route lookup, no session check and no
    // change to the store.
    write(*pending.responder, pending.scripted ? *pending.scripted : answer(pending.request),
          pending.cutBodyAt);
    if (pending.cutBodyAt) {
        pending.socket->disconnectFromHost();  // after what was written has gone out
    }
}

bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto pending = std::make_shared<Pending>();
    pending->request = record(request);
    pending->socket = socket;
    const QString path = pending->request.path;
    requests_.push_back(pending->request);
    if (verbose_) {
        std::printf("%s\n", pending->request.toLogLine().toUtf8().constData());
        std::fflush(stdout);
    }
    // The script is taken before the signal, so one added by a directly connected slot applies to
    // the next request. The request is already recorded by then, so the slot can inspect it.
    const auto failure = takeScript(path);
    Q_EMIT requestReceived(path);
    if (failure && failure->drop && !failure->hold) {
        socket->abort();
        return true;
    }
    pending->responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (failure) {
        pending->scripted = failure->reply;
        pending->cutBodyAt = failure->cutBodyAt;
    }
    if (failure && (failure->stall || failure->hold)) {
        pending->stalled = failure->stall;
        pending->dropOnRelease = failure->drop;
        // Parked before requestHeld is emitted, so that a slot may call releaseHeld() straight
        // away and find it.
        parked_.push_back(pending);
        if (failure->hold) {
            Q_EMIT requestHeld(path);
        }
        return true;
    }
    if (failure && failure->delay.count() > 0) {
        // The server is the timer's context, so destroying it cancels the answer; the lambda's
        // copy of the pointer keeps the request alive until then.
        QTimer::singleShot(failure->delay, this, [this, pending] { respond(*pending); });
        return true;
    }
    respond(*pending);
    return true;
}

void ApiServer::releaseHeld(const QString& path) {
    std::vector<std::shared_ptr<Pending>> released;
    // Matches leave the parked list before the first one is answered, so no request is answered
    // twice. Stalled ones stay parked, which keeps their connections open.
    std::erase_if(parked_, [&](const std::shared_ptr<Pending>& pending) {
        if (pending->request.path != path || pending->stalled) {
            return false;
        }
        released.push_back(pending);
        return true;
    });
    for (const auto& pending : released) {
        respond(*pending);
    }
}

void ApiServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto responder = makeResponder(request, socket);
    // Replies directly, without recording the request or consulting the scripts.
    write(responder, ApiReply::message(404, QStringLiteral("Not found")));
}

}  // namespace tandrell::testkit
