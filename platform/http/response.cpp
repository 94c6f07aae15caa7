#include "platform/http/response.h"

namespace platform::http {

namespace {
bool saysJson(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}
}  // namespace

void Response::decodeBody(Response& response) {
    response.isJson = false;
    if (response.rawBody.isEmpty()) {
        response.data = nullptr;
        response.isJson = saysJson(response.headers.value("Content-Type").value_or(QByteArray()));
        return;
    }
    if (saysJson(response.headers.value("Content-Type").value_or(QByteArray()))) {
        Json parsed = Json::parse(response.rawBody.begin(), response.rawBody.end(), nullptr, false);
        if (!parsed.is_discarded()) {
            response.data = std::move(parsed);
            response.isJson = true;
            return;
        }
    }
    response.data = response.rawBody.toStdString();
}

}  // namespace platform::http
