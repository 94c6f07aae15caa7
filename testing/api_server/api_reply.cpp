/*
 * Turns a status and a payload into the reply value an endpoint returns. The JSON envelopes share
 * one builder, which keeps the default content type.
 */
#include "api_reply.h"

namespace tandrell::testkit {

ApiReply ApiReply::json(int status, const Json& body) {
    ApiReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

ApiReply ApiReply::data(const Json& data) {
    return json(200, Json{{"data", data}});
}

ApiReply ApiReply::message(int status, const QString& message) {
    return json(status, Json{{"message", message.toStdString()}});
}

ApiReply ApiReply::text(int status, const QByteArray& text) {
    ApiReply reply;
    reply.status = status;
    reply.body = text;
    reply.contentType = "text/plain; charset=utf-8";
    return reply;
}

ApiReply ApiReply::empty(int status) {
    ApiReply reply;
    reply.status = status;
    // With no content type, write() in api_server.cpp sends no Content-Type header.
    reply.contentType.clear();
    return reply;
}

}  // namespace tandrell::testkit
