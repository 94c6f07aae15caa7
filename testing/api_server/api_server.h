#pragma once

#include "api_reply.h"
#include "api_router.h"
#include "api_store.h"
#include "call_controls.h"
#include "file_endpoints.h"
#include "realtime_link.h"
#include "realtime_server.h"
#include "recorded_request.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QPointer>
#include <deque>
#include <memory>
#include <vector>

class QTcpSocket;
class QHttpServerResponder;

namespace tandrell::testkit {

// The HTTP API double: every endpoint family over an in-memory store, the {"data"} / {"message"}
// envelope, scripted failures per path, held replies and request recording. Listens on 127.0.0.1 and runs the
// real-time double beside it, which "/getChatServiceHost" names.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit ApiServer(QObject* parent = nullptr);
    ~ApiServer() override;

    // Port 0 picks a free port; returns the port, 0 on failure. The real-time double listens on a free port.
    quint16 start(quint16 port = 0);
    quint16 port() const { return port_; }
    QString baseUrl() const;

    ApiStore& store() { return store_; }
    ApiRouter& router() { return router_; }
    RealtimeServer& realtime() { return realtime_; }
    // Agents joining, leaving and publishing on conversation channels.
    RealtimeLink& realtimeLink() { return link_; }
    // Placing calls and the server's moves in them.
    CallControls& calls() { return calls_; }
    // Chat media and preview pages under "/media/".
    MediaFiles& media() { return media_; }

    void script(const QString& path, ScriptedFailure failure);
    void clearScripts() { scripts_.clear(); }

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    std::vector<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { requests_.clear(); }

    int heldCount(const QString& path) const;
    // Answers every held request to the path (as its endpoint or script gives it now).
    void releaseHeld(const QString& path);

    // Writes one line per request (never the Authorization value) to standard output.
    void setVerbose(bool verbose) { verbose_ = verbose; }

Q_SIGNALS:
    void requestReceived(const QString& path);
    void requestHeld(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Pending {
        RecordedRequest request;
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        std::optional<ApiReply> scripted;
        bool stalled = false;
        bool dropOnRelease = false;
        std::optional<qsizetype> cutBodyAt;
    };

    std::optional<ScriptedFailure> takeScript(const QString& path);
    ApiReply answer(const RecordedRequest& request);
    void respond(Pending& pending);

    ApiStore store_;
    RealtimeServer realtime_;
    RealtimeLink link_{store_, realtime_};
    CallControls calls_{store_, link_, realtime_};
    ApiRouter router_;
    MediaFiles media_;
    QHash<QString, std::deque<ScriptedFailure>> scripts_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::shared_ptr<Pending>> parked_;  // held and stalled
    quint16 port_ = 0;
    bool verbose_ = false;
};

}  // namespace tandrell::testkit
