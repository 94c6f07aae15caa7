#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace platform::gateway::testkit {

// A gateway double on 127.0.0.1 for what a real gateway does not send: the test's script answers every
// request, and anything at all can be pushed to the client. It speaks the gateway's subprotocol.
class ScriptedGateway : public QObject {
public:
    using Json = nlohmann::ordered_json;
    // The texts to send back for one request, in order.
    using Script = std::function<QStringList(const Json& request)>;

    static constexpr quint64 kSessionId = 111;
    static constexpr quint64 kHandleId = 222;

    ScriptedGateway();
    ~ScriptedGateway() override;

    QUrl url() const;
    // Replaces the script; the default one answers create, attach, keep-alives and trickles as a gateway
    // does, with kSessionId and kHandleId.
    void setScript(Script script);
    // Sends the text to every connected client as it is.
    void push(const QString& text);

    // `body` with the request's "transaction".
    static QString answer(const Json& request, Json body);
    static QStringList usualAnswer(const Json& request);

private:
    void onConnection();
    void onRequest(QWebSocket* socket, const QString& text);

    QWebSocketServer* server_;
    std::vector<QWebSocket*> clients_;
    Script script_ = usualAnswer;
};

}  // namespace platform::gateway::testkit
