#include "platform/rtc/stats_sampler.h"

#include "platform/async/spawn.h"
#include "platform/rtc/peer_connection.h"

#include <glib.h>

namespace platform::rtc {

namespace {

double monotonicMs() {
    return double(g_get_monotonic_time()) / 1000.0;
}

QCoro::Task<> sampleTask(QPointer<StatsSampler> sampler, QPointer<PeerConnection> connection,
                         std::function<void(std::optional<StatsReport>, QString)> done) {
    std::optional<StatsReport> report;
    QString error;
    try {
        if (!connection || connection->isClosed()) {
            throw RtcError("peer connection closed");
        }
        report = co_await connection->getStats();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (sampler) {
        done(std::move(report), error);
    }
}

}  // namespace

StatsSampler::StatsSampler(PeerConnection* connection, StatsSamplerOptions options, QObject* parent)
    : QObject(parent), m_connection(connection), m_options(options), m_meter(options.thresholds) {
    m_timer.setInterval(m_options.interval);
    connect(&m_timer, &QTimer::timeout, this, &StatsSampler::sample);
}

void StatsSampler::start() {
    m_meter.reset();
    m_timer.start();
    sample();
}

void StatsSampler::stop() {
    m_timer.stop();
}

std::optional<BitrateMeter::Reading> StatsSampler::readCounter(const StatsReport& report, MediaKind kind,
                                                               StatsDirection direction) {
    const bool out = direction == StatsDirection::Outbound;
    const auto entries =
        report.rtp(out ? QStringLiteral("outbound-rtp") : QStringLiteral("inbound-rtp"), toString(kind));
    if (entries.empty()) {
        return std::nullopt;
    }
    BitrateMeter::Reading reading;
    const QString field = out ? QStringLiteral("bytes-sent") : QStringLiteral("bytes-received");
    for (const auto* entry : entries) {
        reading.bytes += entry->counter(field);
        reading.timestampMs = std::max(reading.timestampMs, entry->timestampMs);
    }
    return reading;
}

void StatsSampler::sample() {
    if (m_busy) {
        return;  // the previous read is still out; the next tick tries again
    }
    m_busy = true;
    std::function<void(std::optional<StatsReport>, QString)> done = [this](std::optional<StatsReport> report,
                                                                           QString error) {
        m_busy = false;
        if (!isRunning()) {
            return;
        }
        if (!report) {
            Q_EMIT failed(error);
            return;
        }
        Q_EMIT snapshot(
            m_meter.update(readCounter(*report, m_options.kind, m_options.direction), monotonicMs()));
    };
    platform::async::spawn(sampleTask(this, m_connection, std::move(done)), "stats sample");
}

}  // namespace platform::rtc
