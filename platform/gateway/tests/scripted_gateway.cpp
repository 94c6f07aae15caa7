/*
 * Runs a WebSocket server on a loopback port and answers each text message with whatever the
 * current script returns. A new connection is stored in clients_, its messages go through
 * onRequest to script_, and the returned texts go back on the same socket in order. push bypasses
 * the script and writes to the stored clients directly. Connections and requests arrive as Qt
 * signals, so an event loop must run for them to be handled.
 */
#include "scripted_gateway.h"

#include "platform/json/bounded_json.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace platform::gateway::testkit {

ScriptedGateway::ScriptedGateway()
    : server_(
          new QWebSocketServer(QStringLiteral("scripted gateway"), QWebSocketServer::NonSecureMode, this)) {
    server_->setSupportedSubprotocols({QStringLiteral("janus-protocol")});
    // No port is given, so the system picks a free one and several doubles can run side by side;
    // url() reads the chosen port back.
    if (!server_->listen(QHostAddress::LocalHost))
        throw std::runtime_error("the scripted gateway cannot listen: " +
                                 server_->errorString().toStdString());
    QObject::connect(server_, &QWebSocketServer::newConnection, this, &ScriptedGateway::onConnection);
}

ScriptedGateway::~ScriptedGateway() {
    for (QWebSocket* client : clients_) client->abort();
}

QUrl ScriptedGateway::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_->serverPort()));
}

void ScriptedGateway::setScript(Script script) {
    script_ = std::move(script);
}

void ScriptedGateway::push(const QString& text) {
    for (QWebSocket* client : clients_) client->sendTextMessage(text);
}

QString ScriptedGateway::answer(const Json& request, Json body) {
    // A request without a transaction gets an empty one in its answer; one that is not a string
    // makes value() throw.
    body["transaction"] = request.value("transaction", std::string());
    return QString::fromStdString(body.dump());
}

QStringList ScriptedGateway::usualAnswer(const Json& request) {
    const std::string kind = request.value("janus", std::string());
    if (kind == "create")
        return {answer(request, {{"janus", "success"}, {"data", {{"id", kSessionId}}}})};
    if (kind == "attach")
        return {answer(request,
                       {{"janus", "success"}, {"session_id", kSessionId}, {"data", {{"id", kHandleId}}}})};
    if (kind == "keepalive" || kind == "trickle")
        return {answer(request, {{"janus", "ack"}, {"session_id", kSessionId}})};
    // Anything else, a request with no "janus" member included, gets an error answer rather than
    // none.
    return {answer(request, {{"janus", "error"}, {"error", {{"code", 453}, {"reason", "not scripted"}}}})};
}

void ScriptedGateway::onConnection() {
    // Drains the queue: nextPendingConnection returns null once no connection is left.
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        clients_.push_back(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, socket](const QString& text) { onRequest(socket, text); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Taken out of clients_ first, so that push does not reach a deleted socket. The
            // deletion is deferred because the socket is still emitting its signal here.
            std::erase(clients_, socket);
            socket->deleteLater();
        });
    }
}

void ScriptedGateway::onRequest(QWebSocket* socket, const QString& text) {
    const Json request = platform::json::parse(text.toStdString());
    for (const QString& reply : script_(request)) socket->sendTextMessage(reply);
}

}  // namespace platform::gateway::testkit
