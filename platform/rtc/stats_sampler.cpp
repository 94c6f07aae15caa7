/*
 * Turns timer ticks into bit-rate snapshots. A tick runs sample(), which spawns a coroutine that
 * reads the connection's statistics and hands the report or an error text to a callback; the
 * callback feeds the meter and emits the signal. busy_ allows one read at a time. stop() does not
 * cancel a read under way, but its result is dropped if the sampler is still stopped when it
 * arrives.
 */
#include "platform/rtc/stats_sampler.h"

#include "platform/async/spawn.h"
#include "platform/rtc/peer_connection.h"

#include <glib.h>

namespace platform::rtc {

namespace {

double monotonicMs() {
    return double(g_get_monotonic_time()) / 1000.0;
}

// Everything is passed by value because the coroutine can outlive its caller; the QPointers turn
// null if the sampler or connection is destroyed meanwhile.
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
    // The callback captures the raw sampler pointer, so it may run only while the sampler still
    // exists.
    if (sampler) {
        done(std::move(report), error);
    }
}

}  // namespace

StatsSampler::StatsSampler(PeerConnection* connection, StatsSamplerOptions options, QObject* parent)
    : QObject(parent), connection_(connection), options_(options), meter_(options.thresholds) {
    timer_.setInterval(options_.interval);
    connect(&timer_, &QTimer::timeout, this, &StatsSampler::sample);
}

void StatsSampler::start() {
    // Forgets the earlier readings, so that growth is not measured across the time the sampler was
    // stopped.
    meter_.reset();
    timer_.start();
    sample();
}

void StatsSampler::stop() {
    timer_.stop();
}

std::optional<BitrateMeter::Reading> StatsSampler::readCounter(const StatsReport& report, MediaKind kind,
                                                               StatsDirection direction) {
    const bool out = direction == StatsDirection::Outbound;
    const auto entries =
        report.rtp(out ? QStringLiteral("outbound-rtp") : QStringLiteral("inbound-rtp"), toString(kind));
    // No stream is reported as no reading rather than as zero bytes, which the meter would take
    // for a real counter.
    if (entries.empty()) {
        return std::nullopt;
    }
    BitrateMeter::Reading reading;
    const QString field = out ? QStringLiteral("bytes-sent") : QStringLiteral("bytes-received");
    for (const auto* entry : entries) {
        reading.bytes += entry->counter(field);
        // The sum carries the latest timestamp: layers of 3000 bytes at 10 ms and 1000 bytes at 12
        // ms give 4000 bytes at 12 ms.
        reading.timestampMs = std::max(reading.timestampMs, entry->timestampMs);
    }
    return reading;
}

void StatsSampler::sample() {
    if (busy_) {
        return;  // the previous read is still out; the next tick tries again
    }
    // Set before the spawn, since a read that fails at once may call back before spawn returns.
    busy_ = true;
    std::function<void(std::optional<StatsReport>, QString)> done = [this](std::optional<StatsReport> report,
                                                                           QString error) {
        busy_ = false;
        if (!isRunning()) {
            return;
        }
        if (!report) {
            Q_EMIT failed(error);
            return;
        }
        Q_EMIT snapshot(
            meter_.update(readCounter(*report, options_.kind, options_.direction), monotonicMs()));
    };
    platform::async::spawn(sampleTask(this, connection_, std::move(done)), "stats sample");
}

}  // namespace platform::rtc
