#pragma once

#include "recorded_request.h"

#include <QByteArray>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tandrell::testkit {

// What the double answers: status, body, content type and extra headers.
struct ApiReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    // {"data": data}
    static ApiReply data(const Json& data);
    // {"message": message} with the given status
    static ApiReply message(int status, const QString& message);
    static ApiReply json(int status, const Json& body);
    static ApiReply text(int status, const QByteArray& text);
    static ApiReply empty(int status);
};

// A scripted deviation for requests to one path; applies to the next `times` requests (-1: all).
struct ScriptedFailure {
    std::optional<ApiReply> reply;  // answer this instead of the endpoint
    std::chrono::milliseconds delay{0};
    bool stall = false;  // never answer, keep the connection open
    bool drop = false;   // close the connection without an answer (with hold: when released)
    bool hold = false;   // wait until ApiServer::releaseHeld
    int times = 1;
    // Sends the whole answer's headers (its full Content-Length) and only this many bytes of its body,
    // then closes the connection: a download cut off midway. Kept last: tests list the fields above in order.
    std::optional<qsizetype> cutBodyAt;
};

}  // namespace tandrell::testkit
