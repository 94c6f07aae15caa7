#pragma once

// A statistics snapshot of one peer connection, as webrtcbin reports it.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

typedef struct _GstStructure GstStructure;

namespace platform::rtc {

struct StatsEntry {
    QString type;  // "outbound-rtp", "inbound-rtp", "remote-inbound-rtp", "candidate-pair", ...
    QString id;
    double timestampMs = 0;  // monotonic clock, milliseconds
    QVariantMap values;

    QString kind() const { return values.value(QStringLiteral("kind")).toString(); }
    quint64 counter(const QString& field) const { return values.value(field).toULongLong(); }
};

struct StatsReport {
    std::vector<StatsEntry> entries;

    std::vector<const StatsEntry*> ofType(const QString& type) const;
    std::vector<const StatsEntry*> rtp(const QString& type, const QString& kind) const;

    static StatsReport fromStructure(const GstStructure* reply);
};

}  // namespace platform::rtc
