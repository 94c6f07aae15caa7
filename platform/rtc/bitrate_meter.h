#pragma once

// Turns successive reads of an RTP byte counter into bit-rate snapshots with a quality class.

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace platform::rtc {

enum class LinkQuality { Excellent, Good, Poor, VeryPoor };

struct QualityThresholds {
    double excellentKbps = 18;  // each value is the lowest of its class
    double goodKbps = 10;
    double poorKbps = 3;
    LinkQuality noDataQuality = LinkQuality::VeryPoor;
    std::chrono::milliseconds staleAfter{6000};

    LinkQuality classify(double bitsPerSecond) const;
};

struct BitrateSnapshot {
    enum class Reason { Measurement, InsufficientData, Stale };
    Reason reason = Reason::InsufficientData;
    std::optional<double> bitrate;  // bit/s, for a measurement
    LinkQuality quality = LinkQuality::VeryPoor;
    double timestampMs = 0;

    std::optional<double> kbps() const {
        return bitrate ? std::optional<double>(*bitrate / 1000.0) : std::nullopt;
    }
};

class BitrateMeter {
public:
    struct Reading {
        quint64 bytes = 0;
        double timestampMs = 0;  // of the statistics read
    };
    explicit BitrateMeter(QualityThresholds thresholds = {}) : thresholds_(thresholds) {}

    // A read of the counter, or none when the stream has no statistics yet; nowMs is the monotonic
    // time of the read, used when there is no counter.
    BitrateSnapshot update(std::optional<Reading> reading, double nowMs);
    void reset();

private:
    BitrateSnapshot noData(BitrateSnapshot::Reason reason, double nowMs) const;

    QualityThresholds thresholds_;
    std::optional<Reading> previous_;
    std::optional<double> lastGrowthMs_;
    std::optional<double> firstReadMs_;
};

}  // namespace platform::rtc
