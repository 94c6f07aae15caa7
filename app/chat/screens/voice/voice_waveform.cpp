/*
 * Makes up and draws the waveform of a voice note, and formats its times. The bars are not taken
 * from the sound: they are pseudo-random numbers seeded by the note's path or address, so the same
 * note gets the same picture each time. Painting joins the bars into one mirrored outline and
 * fills it twice, clipped left and right of the progress point.
 */
#include "chat/screens/voice/voice_waveform.h"

#include "shell/theme/color_utils.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cstdint>

namespace tandrell::chat::screens {
namespace {

// SplitMix64: small, fully specified, and the same on every machine and library (unlike the standard
// distributions, whose output may differ between implementations).
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    // The state moves on by a fixed step and the result is mixed from a copy, so the sequence
    // depends on the seed alone. Changing a constant or a shift changes the waveform of every
    // note.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1): the top 53 bits as a fraction.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

}  // namespace

// A local path, even an empty one, takes precedence over the address as the seed. The same note
// therefore looks different with and without a local path.
std::vector<double> voiceWaveformBars(const std::optional<QString>& localPath, const QString& url) {
    SplitMix64 generator(shell::ColorUtils::usernameHash(localPath ? *localPath : url));
    std::vector<double> bars(kVoiceWaveformBarCount);
    for (double& bar : bars) bar = kVoiceWaveformLowest + kVoiceWaveformRange * generator.uniform();
    return bars;
}

void paintVoiceWaveform(QPainter& painter, const QRectF& area, const std::vector<double>& bars,
                        double progress, const QColor& played, const QColor& unplayed) {
    const double width = area.width();
    // Written as a negation so that a width that is not a number is turned away too.
    if (bars.empty() || !(width > 0))
        return;
    const double p = std::clamp(progress, 0.0, 1.0);
    const double split = width * p;
    // Bars up to 1 keep their height; higher ones scale the whole picture down. With a highest bar
    // of 2, a bar of 1 reaches half of the half-height.
    const double peak = std::max(1.0, *std::max_element(bars.begin(), bars.end()));
    const double mid = area.height() / 2;
    // The first and last bars lie on the edges: 5 bars over 100 px stand 25 px apart. A single bar
    // has no gap to divide by and stays at the left edge.
    const double step = bars.size() > 1 ? width / double(bars.size() - 1) : 0.0;
    const auto point = [&](std::size_t i, double sign) {
        return QPointF(area.left() + double(i) * step, area.top() + mid + sign * (bars[i] / peak) * mid);
    };
    QPainterPath outline(QPointF(area.left(), area.top() + mid));
    for (std::size_t i = 0; i < bars.size(); ++i) outline.lineTo(point(i, -1));
    // Runs back from right to left along the lower half, so that the outline closes without
    // crossing itself.
    for (std::size_t i = bars.size(); i-- > 0;) outline.lineTo(point(i, 1));
    outline.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (p > 0) {
        // At progress 0.25 and 200 px the played colour fills the first 50 px and the other colour
        // the remaining 150. At 0 or 1 one of the two fills is left out.
        painter.setClipRect(QRectF(area.left(), area.top(), split, area.height()));
        painter.fillPath(outline, played);
    }
    if (p < 1) {
        painter.setClipRect(QRectF(area.left() + split, area.top(), width - split, area.height()));
        painter.fillPath(outline, unplayed);
    }
    painter.restore();
}

// Parts of a second are cut off and negative times show as "00:00": 65,900 ms gives "01:05".
// Minutes start again after 59, so 3,661 seconds give "01:01".
QString formatMinutesSeconds(std::chrono::milliseconds duration) {
    const auto seconds =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const auto minutes = (seconds / 60) % 60;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace tandrell::chat::screens
