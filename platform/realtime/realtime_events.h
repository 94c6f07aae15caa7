#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

namespace platform::realtime {

// Who published, joined or left. The info members are the server's opaque bytes (JSON in practice).
struct ClientInfo {
    QString user;
    QString client;
    QByteArray connInfo;
    QByteArray chanInfo;
    bool operator==(const ClientInfo&) const = default;
};

struct Publication {
    QString channel;
    // The bytes exactly as published; decoding and rejecting them is the application's job.
    QByteArray data;
    quint64 offset = 0;
    QMap<QString, QString> tags;
    std::optional<ClientInfo> info;
    bool operator==(const Publication&) const = default;
};

}  // namespace platform::realtime

Q_DECLARE_METATYPE(platform::realtime::ClientInfo)
Q_DECLARE_METATYPE(platform::realtime::Publication)
