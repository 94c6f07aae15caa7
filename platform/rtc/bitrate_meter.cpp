#include "platform/rtc/bitrate_meter.h"

namespace platform::rtc {

LinkQuality QualityThresholds::classify(double bitsPerSecond) const {
    const double kbps = bitsPerSecond / 1000.0;
    if (kbps >= excellentKbps) {
        return LinkQuality::Excellent;
    }
    if (kbps >= goodKbps) {
        return LinkQuality::Good;
    }
    if (kbps >= poorKbps) {
        return LinkQuality::Poor;
    }
    return LinkQuality::VeryPoor;
}

BitrateSnapshot BitrateMeter::noData(BitrateSnapshot::Reason reason, double nowMs) const {
    BitrateSnapshot s;
    s.reason = reason;
    s.quality = m_thresholds.noDataQuality;
    s.timestampMs = nowMs;
    return s;
}

void BitrateMeter::reset() {
    m_previous.reset();
    m_lastGrowthMs.reset();
    m_firstReadMs.reset();
}

BitrateSnapshot BitrateMeter::update(std::optional<Reading> reading, double nowMs) {
    if (!m_firstReadMs) {
        m_firstReadMs = nowMs;
    }
    const double staleMs = double(m_thresholds.staleAfter.count());
    // Data counts as stale once the counter has not grown for the stale period.
    const double since = m_lastGrowthMs.value_or(*m_firstReadMs);
    if (!reading) {
        m_previous.reset();
        return noData(nowMs - since >= staleMs ? BitrateSnapshot::Reason::Stale
                                               : BitrateSnapshot::Reason::InsufficientData,
                      nowMs);
    }
    const auto previous = std::exchange(m_previous, reading);
    if (!previous || reading->bytes < previous->bytes || reading->timestampMs <= previous->timestampMs) {
        // First read, or the counter restarted: nothing to compare with yet.
        return noData(BitrateSnapshot::Reason::InsufficientData, reading->timestampMs);
    }
    if (reading->bytes > previous->bytes) {
        m_lastGrowthMs = reading->timestampMs;
    } else if (reading->timestampMs - m_lastGrowthMs.value_or(*m_firstReadMs) >= staleMs) {
        return noData(BitrateSnapshot::Reason::Stale, reading->timestampMs);
    }
    BitrateSnapshot s;
    s.reason = BitrateSnapshot::Reason::Measurement;
    s.bitrate = double(reading->bytes - previous->bytes) * 8.0 * 1000.0 /
                (reading->timestampMs - previous->timestampMs);
    s.quality = m_thresholds.classify(*s.bitrate);
    s.timestampMs = reading->timestampMs;
    return s;
}

}  // namespace platform::rtc
