/*
 * Draws a small badge from the statistics of a media handle's peer connection. The first show
 * creates a sampler, whose measurements are stored as a snapshot with its formatted text; the
 * text, word, colour and icon are derived from these two on each layout or paint. An error, or a
 * subscription without a connection, empties both, and the badge falls back to its measuring look.
 * Size hint and painting compute the same row separately, so a change to one must be made in the
 * other.
 */
#include "calls/media/network_quality_badge.h"

#include "platform/ui/svg_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tandrell::calls {

using platform::rtc::BitrateSnapshot;
using platform::rtc::LinkQuality;
using platform::rtc::StatsDirection;

namespace {

constexpr int kRadius = 8;
constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kArrowSize = 14;
constexpr int kSignalSize = 16;
constexpr int kArrowGap = 4;
constexpr int kGap = 6;
constexpr int kTextPixels = 11;

const QColor kExcellent{0x69, 0xF0, 0xAE};  // green accent
const QColor kGood{0xB2, 0xFF, 0x59};       // light green accent
const QColor kPoor{0xFF, 0xAB, 0x40};       // orange accent
const QColor kVeryPoor{0xFF, 0x52, 0x52};   // red accent

QColor whiteAt(double opacity) {
    QColor white(Qt::white);
    white.setAlphaF(opacity);
    return white;
}

QFont badgeFont(QFont font, bool semiBold) {
    font.setPixelSize(kTextPixels);
    font.setWeight(semiBold ? QFont::DemiBold : QFont::Normal);
    return font;
}

}  // namespace

QString formatBitrate(const std::optional<BitrateSnapshot>& measurement) {
    if (!measurement || measurement->reason != BitrateSnapshot::Reason::Measurement || !measurement->kbps()) {
        return QStringLiteral("--");
    }
    // Rounded to the nearest whole number, halves away from zero: 41.5 gives "42 kbps".
    return QStringLiteral("%1 kbps").arg(static_cast<long long>(std::llround(*measurement->kbps())));
}

NetworkQualityBadge::NetworkQualityBadge(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

NetworkQualityBadge::~NetworkQualityBadge() = default;

void NetworkQualityBadge::setConfig(Config config) {
    // Compared before config_ is overwritten. A change of only the kind, interval or thresholds
    // leaves the running sampler as it is; those values are read at the next subscription.
    const bool resubscribe = config.handle != config_.handle || config.direction != config_.direction;
    config_ = std::move(config);
    if (resubscribe && everShown_) {
        subscribe();
    }
}

void NetworkQualityBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sampling begins with the first show and is not tied to later hiding or showing.
    if (!everShown_) {
        everShown_ = true;
        subscribe();
    }
}

void NetworkQualityBadge::subscribe() {
    // The old sampler goes first, so its signals cannot mix with those of the new one. With a new
    // connection, the previous reading stays visible until the first measurement arrives.
    sampler_.reset();
    MediaHandle* handle = config_.handle;
    platform::rtc::PeerConnection* connection = handle ? handle->peerConnection() : nullptr;
    if (!connection) {
        // Skips the relayout and repaint when there is nothing to clear.
        if (snapshot_ || text_) {
            clear();
        }
        return;
    }
    // Any kind other than "video" is measured as audio.
    const auto kind = config_.kind == QLatin1String("video") ? platform::rtc::MediaKind::Video
                                                             : platform::rtc::MediaKind::Audio;
    sampler_ = std::make_unique<platform::rtc::StatsSampler>(
        connection,
        platform::rtc::StatsSamplerOptions{kind, config_.direction, config_.interval, config_.thresholds});
    connect(sampler_.get(), &platform::rtc::StatsSampler::snapshot, this, &NetworkQualityBadge::onStatistics);
    connect(sampler_.get(), &platform::rtc::StatsSampler::failed, this, [this] { onStatisticsError(); });
    sampler_->start();
}

void NetworkQualityBadge::onStatistics(const BitrateSnapshot& snapshot) {
    // A snapshot that is not a measurement leaves the last reading on display instead of blanking
    // it.
    if (snapshot.reason != BitrateSnapshot::Reason::Measurement) {
        return;
    }
    snapshot_ = snapshot;
    text_ = formatBitrate(snapshot);
    // The size policy is fixed and the hint depends on the text, so the layout must be told: "9
    // kbps" and "120 kbps" need different widths.
    updateGeometry();
    update();
}

void NetworkQualityBadge::onStatisticsError() {
    // The sampler is kept, so a later measurement fills the badge again.
    clear();
}

void NetworkQualityBadge::clear() {
    snapshot_.reset();
    text_.reset();
    updateGeometry();
    update();
}

QString NetworkQualityBadge::bitrateText() const {
    return text_.value_or(QStringLiteral("--"));
}

QString NetworkQualityBadge::qualityWord() const {
    if (!snapshot_) {
        return QStringLiteral("Measuring…");
    }
    switch (snapshot_->quality) {
        case LinkQuality::Excellent:
            return QStringLiteral("Excellent");
        case LinkQuality::Good:
            return QStringLiteral("Good");
        case LinkQuality::Poor:
            return QStringLiteral("Poor");
        // Leaves the switch for the shared return below. Without a default case, the compiler can
        // warn when a new quality value is not handled.
        case LinkQuality::VeryPoor:
            break;
    }
    return QStringLiteral("Very Poor");
}

QColor NetworkQualityBadge::qualityColor() const {
    if (!snapshot_) {
        // Faint white marks the absence of a reading, as distinct from the red of a very poor
        // link.
        return whiteAt(0.3);
    }
    switch (snapshot_->quality) {
        case LinkQuality::Excellent:
            return kExcellent;
        case LinkQuality::Good:
            return kGood;
        case LinkQuality::Poor:
            return kPoor;
        case LinkQuality::VeryPoor:
            break;
    }
    return kVeryPoor;
}

// No reading and a very poor link share the last icon; only the colour from qualityColor tells
// them apart.
QString NetworkQualityBadge::signalIcon() const {
    if (snapshot_) {
        switch (snapshot_->quality) {
            case LinkQuality::Excellent:
                return QStringLiteral(":/icons/filled_signal_cellular_alt.svg");
            case LinkQuality::Good:
                return QStringLiteral(":/icons/filled_signal_cellular_alt_2_bar.svg");
            case LinkQuality::Poor:
                return QStringLiteral(":/icons/filled_signal_cellular_alt_1_bar.svg");
            case LinkQuality::VeryPoor:
                break;
        }
    }
    return QStringLiteral(":/icons/filled_signal_cellular_connected_no_internet_0_bar.svg");
}

QSize NetworkQualityBadge::minimumSizeHint() const {
    return sizeHint();
}

QSize NetworkQualityBadge::sizeHint() const {
    const QFontMetrics bold(badgeFont(font(), true));
    const QFontMetrics plain(badgeFont(font(), false));
    // The fixed part is 14 + 4 + 16 + 6 + 6 = 46 pixels, and the padding below adds 16, so the
    // badge is 62 pixels wide plus its two texts.
    const int row = kArrowSize + kArrowGap + kSignalSize + kGap + bold.horizontalAdvance(bitrateText()) +
                    kGap + plain.horizontalAdvance(qualityWord());
    // The signal icon sets the least height: 16 + 2 * 6 = 28 pixels, more if a font is taller.
    const int height = std::max({kSignalSize, bold.height(), plain.height()});
    return {row + 2 * kPadX, height + 2 * kPadY};
}

void NetworkQualityBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Black at 54 percent: 0.54 * 255 = 137.7, rounded to an alpha of 138.
    painter.fillPath(box, QColor(0, 0, 0, static_cast<int>(std::lround(0.54 * 255))));

    const qreal ratio = devicePixelRatioF();
    const int middle = height() / 2;
    // x is the left edge of the next item: arrow at 8, signal icon at 8 + 14 + 4 = 26, bit rate at
    // 26 + 16 + 6 = 48.
    int x = kPadX;
    const QString arrow = config_.direction == StatsDirection::Outbound
                              ? QStringLiteral(":/icons/filled_arrow_upward.svg")
                              : QStringLiteral(":/icons/filled_arrow_downward.svg");
    // Centred on the middle line: at a height of 28 the arrow spans 7 to 21 and the signal icon 6
    // to 22.
    painter.drawPixmap(QRect(x, middle - kArrowSize / 2, kArrowSize, kArrowSize),
                       platform::ui::SvgIcon::pixmap(arrow, whiteAt(0.7), kArrowSize, ratio));
    x += kArrowSize + kArrowGap;
    painter.drawPixmap(QRect(x, middle - kSignalSize / 2, kSignalSize, kSignalSize),
                       platform::ui::SvgIcon::pixmap(signalIcon(), qualityColor(), kSignalSize, ratio));
    x += kSignalSize + kGap;

    const QFont bold = badgeFont(font(), true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    // Measured with the same semi-bold font as in sizeHint; a different font here would push the
    // quality word out of the reserved width.
    const int textWidth = QFontMetrics(bold).horizontalAdvance(bitrateText());
    painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, bitrateText());
    x += textWidth + kGap;

    const QFont plain = badgeFont(font(), false);
    painter.setFont(plain);
    painter.setPen(qualityColor());
    // The last text gets all the remaining width, right padding included, so a slightly wider word
    // is not cut at the padding.
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, qualityWord());
}

}  // namespace tandrell::calls
