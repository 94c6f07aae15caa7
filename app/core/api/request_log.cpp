/*
 * Turns an outgoing request into one line of log text without its sensitive values. requestLogLine
 * fills the fixed pattern and takes the payload from payloadText, which goes by the kind of body:
 * JSON passes through mask, a multipart form through formText, and raw bytes shrink to a size and
 * a content type. Nothing here changes the request or keeps state between calls.
 */
#include "core/api/request_log.h"

#include "core/logging/log_masking.h"

#include <QStringList>

namespace tandrell::core {

namespace {

using platform::http::Json;

// Edits the value in place, so callers pass a copy. Names match exactly, case included; a matching
// member is replaced whole, even an object or array.
void mask(Json& value) {
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            bool secret = false;
            for (const char* name : kMaskedMembers) {
                secret = secret || key == name;
            }
            if (secret) {
                member = kLogMask;
            } else {
                mask(member);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            mask(element);
        }
    }
}

QString formText(const platform::http::MultipartForm& form) {
    QStringList fields;
    for (const auto& field : form.fields()) {
        fields << field.name;
    }
    QStringList files;
    for (const auto& file : form.files()) {
        files << file.name + QLatin1Char('=') +
                     QString::fromStdString(maskedLength(file.fileName.toStdString()));
    }
    return QStringLiteral("FormData(fields: [%1], files: [%2])")
        .arg(fields.join(QStringLiteral(", ")), files.join(QStringLiteral(", ")));
}

}  // namespace

QString payloadText(const platform::http::RequestBody& body) {
    if (const auto* json = std::get_if<Json>(&body)) {
        try {
            // The copy keeps the request's own body unmasked for sending.
            Json masked = *json;
            mask(masked);
            return QString::fromStdString(masked.dump());
        } catch (const std::exception&) {
            return QStringLiteral("unserializable payload");
        }
    }
    if (const auto* form = std::get_if<platform::http::MultipartForm>(&body)) {
        return formText(*form);
    }
    if (const auto* raw = std::get_if<platform::http::RawBody>(&body)) {
        return QStringLiteral("%1 bytes of %2")
            .arg(raw->bytes.size())
            .arg(QString::fromUtf8(raw->contentType));
    }
    return QStringLiteral("null");
}

QString requestLogLine(const platform::http::RequestOptions& request, const QString& clientBaseUrl,
                       const std::optional<QString>& override) {
    const QString base = request.baseUrl.isEmpty() ? clientBaseUrl : request.baseUrl;
    QString trimmed = base;
    // Only one slash goes: base "B/" with path "/login" logs requestUrl=B/login, while baseUrl=
    // still shows "B/".
    if (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    // One arg() call fills all places in a single pass, so a "%1" inside a path or payload stays
    // as it is.
    return QStringLiteral("→ %1 %2 | baseUrl=%3 (override=%4) | requestUrl=%5%2 | payload=%6")
        .arg(QString::fromLatin1(platform::http::methodName(request.method)), request.path, base,
             override.value_or(QStringLiteral("default")), trimmed, payloadText(request.body));
}

}  // namespace tandrell::core
