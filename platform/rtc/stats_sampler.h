#pragma once

// Periodic bit-rate snapshots of one media kind and direction of a peer connection: the first at
// start, then one per interval, each from the growth of the RTP byte counters between two reads.

#include "platform/rtc/bitrate_meter.h"
#include "platform/rtc/rtc_types.h"
#include "platform/rtc/stats_report.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace platform::rtc {

class PeerConnection;

enum class StatsDirection { Outbound, Inbound };

struct StatsSamplerOptions {
    MediaKind kind = MediaKind::Audio;
    StatsDirection direction = StatsDirection::Outbound;
    std::chrono::milliseconds interval{3000};
    QualityThresholds thresholds;
};

class StatsSampler : public QObject {
    Q_OBJECT
public:
    StatsSampler(PeerConnection* connection, StatsSamplerOptions options, QObject* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    const StatsSamplerOptions& options() const { return options_; }

    // Sum of the RTP payload byte counters of every stream of the kind and direction (simulcast
    // layers add up); none when the report lists no such stream.
    static std::optional<BitrateMeter::Reading> readCounter(const StatsReport& report, MediaKind kind,
                                                            StatsDirection direction);

Q_SIGNALS:
    void snapshot(const platform::rtc::BitrateSnapshot& snapshot);
    void failed(const QString& error);

private:
    void sample();

    QPointer<PeerConnection> connection_;
    StatsSamplerOptions options_;
    BitrateMeter meter_;
    QTimer timer_;
    bool busy_ = false;
};

}  // namespace platform::rtc

Q_DECLARE_METATYPE(platform::rtc::BitrateSnapshot)
