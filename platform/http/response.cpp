/*
 * Chooses by the Content-Type header, not by the look of the body, whether a received body is
 * parsed as JSON or kept as text. A ParseError never leaves decodeBody(): the body falls through
 * to the text branch.
 */
#include "platform/http/response.h"

#include "platform/json/bounded_json.h"

#include <string_view>

namespace platform::http {

namespace {
// Parameters and case do not count: "Application/JSON; charset=utf-8" matches, and so does a
// suffix type such as "application/problem+json".
bool saysJson(const QByteArray& contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}
}  // namespace

void Response::decodeBody(Response& response) {
    response.isJson = false;
    if (response.rawBody.isEmpty()) {
        response.data = nullptr;
        // An empty body is never parsed, yet still counts as JSON when its type says so.
        response.isJson = saysJson(response.headers.value("Content-Type").value_or(QByteArray()));
        return;
    }
    if (saysJson(response.headers.value("Content-Type").value_or(QByteArray()))) {
        try {
            response.data = platform::json::parse(std::string_view(
                response.rawBody.constData(), static_cast<std::size_t>(response.rawBody.size())));
            response.isJson = true;
            return;
        } catch (const platform::json::ParseError&) {
            // Not JSON, or nested deeper than anything may be read: the body stays text.
        }
    }
    response.data = response.rawBody.toStdString();
}

}  // namespace platform::http
