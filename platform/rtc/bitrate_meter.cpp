/*
 * Compares each byte-counter reading with the one before it and grades the resulting rate against
 * thresholds. The meter keeps the previous reading, the time of last growth and the time of the
 * first read between updates, so results depend on call order until a reset.
 */
#include "platform/rtc/bitrate_meter.h"

namespace platform::rtc {

LinkQuality QualityThresholds::classify(double bitsPerSecond) const {
    const double kbps = bitsPerSecond / 1000.0;
    // Tested from the highest bound down, so a rate equal to a bound gets that class: 10 kbps is
    // Good by default.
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
    s.quality = thresholds_.noDataQuality;
    s.timestampMs = nowMs;
    return s;
}

void BitrateMeter::reset() {
    previous_.reset();
    lastGrowthMs_.reset();
    firstReadMs_.reset();
}

BitrateSnapshot BitrateMeter::update(std::optional<Reading> reading, double nowMs) {
    if (!firstReadMs_) {
        firstReadMs_ = nowMs;
    }
    const double staleMs = double(thresholds_.staleAfter.count());
    // Data counts as stale once the counter has not grown for the stale period.
    const double since = lastGrowthMs_.value_or(*firstReadMs_);
    if (!reading) {
        // The next reading then starts a new baseline instead of averaging across the gap, while
        // the last growth time stays and keeps counting towards staleness.
        previous_.reset();
        return noData(nowMs - since >= staleMs ? BitrateSnapshot::Reason::Stale
                                               : BitrateSnapshot::Reason::InsufficientData,
                      nowMs);
    }
    const auto previous = std::exchange(previous_, reading);
    // The new reading is already stored, so the next update compares against the restarted
    // counter. This also guards the unsigned subtraction and the division below.
    if (!previous || reading->bytes < previous->bytes || reading->timestampMs <= previous->timestampMs) {
        // First read, or the counter restarted: nothing to compare with yet.
        return noData(BitrateSnapshot::Reason::InsufficientData, reading->timestampMs);
    }
    // A flat counter inside the stale period falls through and is measured as 0 bit/s.
    if (reading->bytes > previous->bytes) {
        lastGrowthMs_ = reading->timestampMs;
    } else if (reading->timestampMs - lastGrowthMs_.value_or(*firstReadMs_) >= staleMs) {
        return noData(BitrateSnapshot::Reason::Stale, reading->timestampMs);
    }
    BitrateSnapshot s;
    s.reason = BitrateSnapshot::Reason::Measurement;
    // Bytes per millisecond become bits per second: 3000 bytes in 1000 ms give 24000 bit/s,
    // Excellent by default.
    s.bitrate = double(reading->bytes - previous->bytes) * 8.0 * 1000.0 /
                (reading->timestampMs - previous->timestampMs);
    s.quality = thresholds_.classify(*s.bitrate);
    s.timestampMs = reading->timestampMs;
    return s;
}

}  // namespace platform::rtc
