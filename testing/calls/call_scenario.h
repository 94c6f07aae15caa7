#pragma once

#include "testing/api_server/api_server.h"

#include <QString>

namespace tandrell::testkit {

// An agent calling one client, played against the API double: places calls in a conversation of the client
// (made on first use) and makes the server's moves in them.
class CallScenario {
public:
    CallScenario(ApiServer& server, int clientId);

    int conversation();
    // Places a call in the conversation; gives its id.
    QString place(PlacedCall details = {});
    void hangUp(const QString& callId) { server_.calls().hangUp(callId); }
    void acceptElsewhere(const QString& callId, const QString& deviceId) {
        server_.calls().acceptElsewhere(callId, deviceId);
    }
    // The server's status of the call ("Ringing", "Accepted", "Hangup", ...), set without any publication.
    void setServerStatus(const QString& callId, const QString& status);
    QString serverStatus(const QString& callId);

private:
    ApiServer& server_;
    int clientId_;
    int conversationId_ = 0;
};

}  // namespace tandrell::testkit
