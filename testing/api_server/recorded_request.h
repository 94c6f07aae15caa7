#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace tandrell::testkit {

using Json = nlohmann::ordered_json;

// One part of a multipart/form-data body as the server received it.
struct ReceivedPart {
    QString name;
    std::optional<QString> fileName;
    QString contentType;
    QByteArray bytes;
};

// A request the double received. The Authorization value is kept for assertions but never
// written by toLogLine.
struct RecordedRequest {
    QByteArray method;
    QString path;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<Json> json;         // the body when it parsed as JSON
    std::vector<ReceivedPart> parts;  // the body when it was multipart

    std::optional<QByteArray> header(const QByteArray& name) const;
    std::optional<QByteArray> authorization() const { return header("Authorization"); }
    QString toLogLine() const;
};

}  // namespace tandrell::testkit
