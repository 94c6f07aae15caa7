#pragma once

// How one direction of the call's audio flows: an arrow, a signal icon, the measured bit rate and a quality
// word, over the statistics of the audio room's connection.

#include "calls/media/media_handle.h"
#include "platform/rtc/bitrate_meter.h"
#include "platform/rtc/stats_sampler.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace tandrell::calls {

// "--" without a measurement, else the rate in kbps without decimals: "42 kbps".
QString formatBitrate(const std::optional<platform::rtc::BitrateSnapshot>& measurement);

struct NetworkQualityBadgeConfig {
    static constexpr std::chrono::milliseconds kInterval{400};

    // Whose statistics are read; none before the audio room is attached.
    QPointer<MediaHandle> handle;
    platform::rtc::StatsDirection direction = platform::rtc::StatsDirection::Outbound;
    QString kind = QStringLiteral("audio");
    std::chrono::milliseconds interval = kInterval;
    platform::rtc::QualityThresholds thresholds;
};

class NetworkQualityBadge : public QWidget {
    Q_OBJECT
public:
    using Config = NetworkQualityBadgeConfig;

    explicit NetworkQualityBadge(Config config, QWidget* parent = nullptr);
    ~NetworkQualityBadge() override;

    // Subscribes again when the handle or the direction changed (and the badge was shown).
    void setConfig(Config config);
    const Config& config() const { return config_; }

    const std::optional<platform::rtc::BitrateSnapshot>& snapshot() const { return snapshot_; }
    QString bitrateText() const;
    QString qualityWord() const;
    QColor qualityColor() const;
    bool subscribed() const { return sampler_ != nullptr; }

    // What the statistics stream delivers: a snapshot, or an error.
    void onStatistics(const platform::rtc::BitrateSnapshot& snapshot);
    void onStatisticsError();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void subscribe();
    void clear();
    QString signalIcon() const;

    Config config_;
    std::unique_ptr<platform::rtc::StatsSampler> sampler_;
    std::optional<platform::rtc::BitrateSnapshot> snapshot_;
    std::optional<QString> text_;
    bool everShown_ = false;
};

}  // namespace tandrell::calls
