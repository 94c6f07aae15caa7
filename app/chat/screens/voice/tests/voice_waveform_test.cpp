/*
 * Checks the waveform helpers apart from any widget: the bar heights derived from a note's path or
 * URL, the minutes and seconds text, and the painting of the bars in two colours. The heights are
 * compared with fixed numbers, so a change to the hash, the generator or the scaling shows up
 * here. Painting is checked by drawing into an image and reading single pixels.
 */
#include "chat/screens/voice/voice_waveform.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace std::chrono_literals;

TEST(VoiceWaveform, BarsAreFixedForTheInputsOnEveryMachine) {
    // The same note always shows the same picture: these values come from the hash and generator alone.
    const std::vector<double> bars =
        voiceWaveformBars(std::nullopt, QStringLiteral("https://cdn.example.org/n.m4a"));
    ASSERT_EQ(bars.size(), 26u);
    for (double bar : bars) {
        EXPECT_GE(bar, 6.0);
        EXPECT_LT(bar, 24.0);
    }
    const std::vector<double> again =
        voiceWaveformBars(std::nullopt, QStringLiteral("https://cdn.example.org/n.m4a"));
    EXPECT_EQ(bars, again);
    // FNV-1a of the text seeds SplitMix64; worked out apart from the code.
    const double expected[] = {22.46866549115065, 8.232463142515961, 19.30589519579103};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(bars[std::size_t(i)], expected[i], 1e-9) << i;
}

// QString() turns into an optional that holds a value, unlike std::nullopt, so the URL no longer
// counts: two different URLs then give equal bars.
TEST(VoiceWaveform, TheSeedIsTheLocalPathWhenPresentEvenEmpty) {
    const QString url = QStringLiteral("https://cdn.example.org/n.m4a");
    const auto byUrl = voiceWaveformBars(std::nullopt, url);
    EXPECT_NE(voiceWaveformBars(QStringLiteral("/tmp/a.m4a"), url), byUrl);
    EXPECT_EQ(voiceWaveformBars(QStringLiteral("/tmp/a.m4a"), url),
              voiceWaveformBars(QStringLiteral("/tmp/a.m4a"), {}));
    EXPECT_EQ(voiceWaveformBars(QString(), url), voiceWaveformBars(QString(), QStringLiteral("other")));
    EXPECT_NE(voiceWaveformBars(QString(), url), byUrl);
}

// Fractions of a second are cut, not rounded (59'999 ms gives 00:59), whole hours fall away (1 h 2
// min 3 s gives 02:03) and a negative duration reads as zero.
TEST(VoiceWaveform, MinutesWithinTheHourAndSeconds) {
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {0ms, "00:00"},      {999ms, "00:00"}, {7'000ms, "00:07"},        {59'999ms, "00:59"},
        {60'000ms, "01:00"}, {61min, "01:00"}, {1h + 2min + 3s, "02:03"}, {-5s, "00:00"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(formatMinutesSeconds(duration).toStdString(), text);
}

// The painter fills left of the progress in the played colour and right of it in the other.
TEST(VoiceWaveform, PaintsPlayedAndUnplayedParts) {
    const std::vector<double> bars(26, 24.0);  // a full-height band
    const QColor played(255, 0, 0), unplayed(0, 0, 255);
    struct Case {
        double progress;
        QColor left, right;
    };
    // A progress above 1 has to paint like 1: the last case expects 1.7 to fill the whole width.
    const Case cases[] = {
        {0.0, unplayed, unplayed}, {0.5, played, unplayed}, {1.0, played, played}, {1.7, played, played}};
    for (const Case& c : cases) {
        QImage image(200, 28, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared before painting.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintVoiceWaveform(painter, QRectF(0, 0, 200, 28), bars, c.progress, played, unplayed);
        painter.end();
        // The samples lie at 0.1 and 0.9 of the width, either side of the edge at x = 100 that a
        // progress of 0.5 gives.
        EXPECT_EQ(image.pixelColor(20, 14), c.left) << c.progress;
        EXPECT_EQ(image.pixelColor(180, 14), c.right) << c.progress;
    }
    // Without bars nothing may be drawn, even at a progress of 0.5: the middle pixel stays
    // transparent.
    QImage empty(50, 28, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    paintVoiceWaveform(painter, QRectF(0, 0, 50, 28), {}, 0.5, played, unplayed);
    painter.end();
    EXPECT_EQ(empty.pixelColor(25, 14).alpha(), 0);
}

}  // namespace
}  // namespace tandrell::chat::screens
