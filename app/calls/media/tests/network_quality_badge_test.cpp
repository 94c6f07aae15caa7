// The call quality badge: what it reads for each snapshot, what it keeps, when it subscribes, and how it
// looks.
#include "calls/media/network_quality_badge.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPalette>

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

using platform::rtc::BitrateSnapshot;
using platform::rtc::LinkQuality;
using platform::rtc::QualityThresholds;
using platform::rtc::StatsDirection;

// Classes the rate with the default thresholds, because these tests hand the snapshot straight to
// the badge and no sampler runs to fill the quality in.
BitrateSnapshot measured(double bitsPerSecond) {
    BitrateSnapshot s;
    s.reason = BitrateSnapshot::Reason::Measurement;
    s.bitrate = bitsPerSecond;
    s.quality = QualityThresholds{}.classify(bitsPerSecond);
    return s;
}

// Sets no bitrate. The quality is VeryPoor on purpose: a badge that took its word from it whatever
// the reason would show "Very Poor" instead of keeping its last reading.
BitrateSnapshot without(BitrateSnapshot::Reason reason) {
    BitrateSnapshot s;
    s.reason = reason;
    s.quality = LinkQuality::VeryPoor;
    return s;
}

TEST(FormatBitrate, ReadsKbpsWithoutDecimalsOrDashesWithoutAMeasurement) {
    EXPECT_EQ(formatBitrate(std::nullopt), "--");
    EXPECT_EQ(formatBitrate(without(BitrateSnapshot::Reason::Stale)), "--");
    EXPECT_EQ(formatBitrate(measured(42'000)), "42 kbps");
    // 17.999 rounds to 18; cutting off the decimals would read 17.
    EXPECT_EQ(formatBitrate(measured(17'999)), "18 kbps");
    // A measured zero is a reading and must stay distinct from the dashes of a missing one.
    EXPECT_EQ(formatBitrate(measured(0)), "0 kbps");
}

// The rates sit on both sides of each boundary (18'000, 10'000 and 3'000 bps), and a boundary
// itself belongs to the better word.
TEST(NetworkQualityBadgeTable, EachMeasurementShowsItsTextWordAndColour) {
    struct Case {
        double bitsPerSecond;
        const char* text;
        const char* word;
        QColor colour;
    };
    const Case cases[] = {
        {64'000, "64 kbps", "Excellent", QColor(0x69, 0xF0, 0xAE)},
        {18'000, "18 kbps", "Excellent", QColor(0x69, 0xF0, 0xAE)},
        // Rounded up in the text, yet below the lowest excellent rate.
        {17'999, "18 kbps", "Good", QColor(0xB2, 0xFF, 0x59)},
        {10'000, "10 kbps", "Good", QColor(0xB2, 0xFF, 0x59)},
        {9'999, "10 kbps", "Poor", QColor(0xFF, 0xAB, 0x40)},
        {3'000, "3 kbps", "Poor", QColor(0xFF, 0xAB, 0x40)},
        {2'999, "3 kbps", "Very Poor", QColor(0xFF, 0x52, 0x52)},
        {0, "0 kbps", "Very Poor", QColor(0xFF, 0x52, 0x52)},
    };
    for (const Case& c : cases) {
        // A new badge for each row, so a reading kept from the row before cannot stand in for this
        // one.
        NetworkQualityBadge badge({});
        badge.onStatistics(measured(c.bitsPerSecond));
        EXPECT_EQ(badge.bitrateText(), c.text) << c.bitsPerSecond;
        EXPECT_EQ(badge.qualityWord(), c.word) << c.bitsPerSecond;
        EXPECT_EQ(badge.qualityColor(), c.colour) << c.bitsPerSecond;
    }
}

TEST(NetworkQualityBadgeState, WithoutAHandleItMeasuresNothingAndSubscribesToNothing) {
    NetworkQualityBadge badge({});
    // Showing comes first because a badge never shown would have had no occasion to look for a
    // handle.
    badge.show();
    EXPECT_FALSE(badge.subscribed());
    EXPECT_EQ(badge.bitrateText(), "--");
    EXPECT_EQ(badge.qualityWord(), "Measuring…");
    // White at 30 % opacity, unlike any of the four colours in the table above, so "no reading"
    // cannot pass for a quality.
    QColor neutral(Qt::white);
    neutral.setAlphaF(0.3);
    EXPECT_EQ(badge.qualityColor(), neutral);
}

TEST(NetworkQualityBadgeState, SnapshotsWithoutAMeasurementKeepTheLastAndAnErrorClearsIt) {
    NetworkQualityBadge badge({});
    badge.onStatistics(measured(25'000));
    // Neither reason carries a new rate, so 25 kbps and its word must survive both.
    badge.onStatistics(without(BitrateSnapshot::Reason::InsufficientData));
    badge.onStatistics(without(BitrateSnapshot::Reason::Stale));
    EXPECT_EQ(badge.bitrateText(), "25 kbps");
    EXPECT_EQ(badge.qualityWord(), "Excellent");
    badge.onStatisticsError();
    EXPECT_EQ(badge.bitrateText(), "--");
    EXPECT_EQ(badge.qualityWord(), "Measuring…");
    // The stream goes on after an error.
    badge.onStatistics(measured(5'000));
    // 5'000 bps lies between 3'000 and 10'000, hence "Poor".
    EXPECT_EQ(badge.qualityWord(), "Poor");
}

TEST(NetworkQualityBadgeState, LosingTheHandleClearsWhatWasShown) {
    NetworkQualityBadge badge({});
    // Shown before the reading arrives, since the first show starts from "--" and would otherwise
    // do the clearing itself.
    badge.show();
    badge.onStatistics(measured(25'000));
    // Only the direction is set; the handle stays empty, and the 25 kbps reading must not outlive
    // the change.
    NetworkQualityBadge::Config inbound;
    inbound.direction = StatsDirection::Inbound;
    badge.setConfig(inbound);
    EXPECT_EQ(badge.bitrateText(), "--");
    EXPECT_FALSE(badge.subscribed());
}

// Pictures of the badge in every state, on the light and the dark background the call view has.
TEST(NetworkQualityBadgeLook, Screenshots) {
    const QString folder = QStringLiteral(TANDRELL_SCREENSHOT_DIR);
    // Saving a picture does not create missing folders, so the whole path is made first.
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        QWidget panel;
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x12, 0x12, 0x12) : QColor(0xF5, 0xF5, 0xF5));
        panel.setPalette(palette);
        panel.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&panel);
        // The pointers do not own the badges: the panel is their parent and deletes them at the
        // end of each round.
        std::vector<std::pair<NetworkQualityBadge*, std::optional<double>>> badges;
        // One rate for each look: none for "Measuring…", then Excellent, Good, Poor and Very Poor.
        const std::optional<double> rates[] = {std::nullopt, 42'000, 12'000, 4'000, 1'000};
        for (const auto& rate : rates) {
            NetworkQualityBadge::Config config;
            // The empty rate is tested before it is read. 4'000 and 1'000 become inbound, the
            // others outbound, so both directions are pictured.
            config.direction = rate && *rate < 10'000 ? StatsDirection::Inbound : StatsDirection::Outbound;
            auto* badge = new NetworkQualityBadge(config, &panel);
            row->addWidget(badge);
            badges.emplace_back(badge, rate);
        }
        panel.show();
        // After the first show, which finds no handle and starts from "--".
        for (const auto& [badge, rate] : badges) {
            if (rate) {
                badge->onStatistics(measured(*rate));
            }
        }
        // The texts changed after the panel was laid out, so it is resized and pending events run
        // before the grab.
        panel.adjustSize();
        QCoreApplication::processEvents();
        const QString name = dark ? "call_quality_badges_dark.png" : "call_quality_badges_light.png";
        // The file suffix selects PNG. Only the saving is checked; no picture is compared with a
        // reference.
        EXPECT_TRUE(panel.grab().save(QDir(folder).filePath(name)));
    }
}

}  // namespace
}  // namespace tandrell::calls
