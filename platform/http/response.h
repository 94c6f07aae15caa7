#pragma once

#include "platform/http/headers.h"
#include "platform/http/request_options.h"

#include <QByteArray>

namespace platform::http {

// A received response. A body whose content type says JSON is decoded into `data` (through the bounded
// parser, so no deeper than platform::json::kMaxDepth); any other body, or JSON that does not parse or nests
// deeper, stays text, with `isJson` false.
struct Response {
    int statusCode = 0;
    Headers headers;
    QByteArray rawBody;
    Json data;  // decoded JSON, or the body text as a JSON string; null when empty
    bool isJson = false;
    bool http2Used = false;
    QUrl url;
    RequestOptions request;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    static void decodeBody(Response& response);
};

}  // namespace platform::http
