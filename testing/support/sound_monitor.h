#pragma once

#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <optional>

typedef struct _GstElement GstElement;

namespace tandrell::testkit {

// Listens to played sound through a GStreamer source description (the private sound server's sink monitor)
// and notes when it arrives: the moment the first block louder than `threshold` (of full scale) reached
// the monitor since `arm`. Blocks arrive about every 10 ms, so that moment lags the sound by at most one
// block. Thread-safe readers; GStreamer's streaming thread writes.
class SoundMonitor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStartLimit{10'000};

    explicit SoundMonitor(QString sourceDescription, double threshold = 0.02);
    ~SoundMonitor();
    SoundMonitor(const SoundMonitor&) = delete;
    SoundMonitor& operator=(const SoundMonitor&) = delete;

    // Runs the pipeline and waits for its first block; false (with `failure`) when it cannot.
    bool start();
    const QString& failure() const { return failure_; }

    // Forgets what was heard so far.
    void arm();
    // The first loud block since `arm`; none yet.
    std::optional<Clock::time_point> heard() const;
    // No loud block for at least `quiet` (the monitor hears only silence now).
    bool quietFor(std::chrono::milliseconds quiet) const;
    // The loudest block since `arm`, as a fraction of full scale.
    double loudest() const;
    // How long the loud blocks since `arm` last together.
    std::chrono::milliseconds loudFor() const;
    // The frequency of what the loud blocks since `arm` hold, from their zero crossings (a tone's pitch); 0
    // before any.
    double frequency() const;

private:
    friend struct SoundMonitorSink;
    void onBlock(const qint16* samples, long count, int rate);

    QString description_;
    double threshold_;
    GstElement* pipeline_ = nullptr;
    QString failure_;
    std::atomic<long> blocks_{0};
    std::atomic<Clock::rep> heardAt_{0};   // 0: nothing since arm
    std::atomic<Clock::rep> lastLoud_{0};  // 0: never
    std::atomic<double> loudest_{0};
    // Of the loud blocks since arm: their length in microseconds and their zero crossings.
    std::atomic<long long> loudMicros_{0};
    std::atomic<long long> crossings_{0};
};

}  // namespace tandrell::testkit
