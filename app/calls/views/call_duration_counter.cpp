/*
 * Measures and draws the connected time of a call as a pill with a dot. Status changes come in
 * through setStatus, and syncFromStatus turns them into two time points, start and hang-up, from
 * which the elapsed time, the text, the size and the live flag are derived. No running count is
 * stored, so a late tick delays a repaint but cannot make the time drift. Beside the ticker run
 * two animations, one for the ring around the dot and one that blends the colours through
 * liveMix_.
 */
#include "calls/views/call_duration_counter.h"

#include "calls/views/call_view_style.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace tandrell::calls {

namespace {

// The upper limit for elapsedSeconds, equal to 596523 hours, 14 minutes and 8 seconds.
constexpr std::int64_t kMaxElapsedSeconds = std::int64_t{1} << 31;
constexpr int kDotSize = 8;
constexpr int kDotGap = 8;
constexpr int kPadX = 12;
constexpr int kPadY = 6;

const QColor kLiveFill = QColor::fromRgb(0xE8, 0xF5, 0xE9);
const QColor kLiveBorder = QColor::fromRgb(0xA5, 0xD6, 0xA7);
const QColor kIdleFill = QColor::fromRgb(0xF5, 0xF5, 0xF5);
const QColor kIdleBorder = QColor::fromRgb(0xE0, 0xE0, 0xE0);
const QColor kLiveText = QColor::fromRgb(0x1B, 0x5E, 0x20);
const QColor kIdleText = QColor::fromRgb(0x54, 0x6E, 0x7A);
const QColor kDot = QColor::fromRgb(0x43, 0xA0, 0x47);

// Pads but never cuts: 7 gives "07" and 123 gives "123", which lets the hours grow past two
// digits.
QString twoDigits(std::int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString unit(std::int64_t value, const char* word) {
    return QStringLiteral("%1 %2%3").arg(value).arg(QLatin1String(word)).arg(value == 1 ? "" : "s");
}

// Adding 0.5 before the cast rounds to the nearest step. Halfway from the idle to the live fill,
// red goes from 245 towards 232: 245 - 6.5 + 0.5 = 239.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](int a, int b) {
        return static_cast<int>(a + (b - a) * t + 0.5);
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

}  // namespace

// For 3725 seconds h is 1, the remaining 125 seconds give m = 2, and s is 5, so the result is
// "01:02:05". Hours appear only from 3600 on.
QString formatElapsed(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = (seconds % 3600) / 60;
    const std::int64_t s = seconds % 60;
    if (h == 0) {
        return twoDigits(m) + QLatin1Char(':') + twoDigits(s);
    }
    return twoDigits(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

QString durationAccessibilityLabel(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = (seconds % 3600) / 60;
    const std::int64_t s = seconds % 60;
    QStringList parts;
    if (h > 0) {
        parts << unit(h, "hour");
    }
    if (m > 0) {
        parts << unit(m, "minute");
    }
    // Seconds are added even when 0, so the label is never left without a number: 3600 gives "1
    // hour 0 seconds".
    parts << unit(s, "second");
    return QStringLiteral("Call duration ") + parts.join(QLatin1Char(' '));
}

CallDurationCounter::CallDurationCounter(CallStatus status, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), status_(status) {
    setAccessibleName(QString());
    ticker_ = new QTimer(this);
    ticker_->setInterval(options_.tick);
    connect(ticker_, &QTimer::timeout, this, [this] {
        if (isLive()) {
            refresh();
            Q_EMIT ticked();
        }
    });
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(static_cast<int>(kDurationPulsePeriod.count()));
    // A loop count of -1 repeats without end, so syncPulse has to stop it.
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    fillChange_ = new QVariantAnimation(this);
    fillChange_->setDuration(static_cast<int>(kDurationColourChange.count()));
    connect(fillChange_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        liveMix_ = value.toDouble();
        update();
    });
    // Needs the ticker to exist already, since it starts or stops it. liveMix_ is then set
    // directly, so a counter created during a connected call begins in the live colours without a
    // fade.
    syncFromStatus(status);
    liveMix_ = isLive() ? 1.0 : 0.0;
    syncPulse();
}

void CallDurationCounter::setStatus(CallStatus status) {
    if (status == status_) {
        return;
    }
    status_ = status;
    // This must come first: isLive() reads the time points set here, and both the colour fade and
    // the pulse depend on it.
    syncFromStatus(status);
    animateLiveMixTo(isLive() ? 1.0 : 0.0);
    syncPulse();
}

// An existing start is kept when connected comes back after disconnecting. Connected at second 10
// and disconnecting at 25 freezes the count at 15; connected again at 30 clears the hang-up and
// shows 20, with the gap counted in. Disconnecting without an earlier start sets nothing, so the
// counter stays hidden.
void CallDurationCounter::syncFromStatus(CallStatus status) {
    switch (status) {
        case CallStatus::connected:
            if (!connectedAt_) {
                connectedAt_ = now();
            }
            hangUpAt_.reset();
            startTicker();
            break;
        case CallStatus::disconnecting:
            if (connectedAt_ && !hangUpAt_) {
                hangUpAt_ = now();
            }
            stopTicker();
            break;
        default:
            stopTicker();
            connectedAt_.reset();
            hangUpAt_.reset();
            break;
    }
    setVisible(connectedAt_.has_value());
    // stopTicker has already refreshed, but in the default case before the time points were
    // cleared; this refresh empties the accessible name.
    refresh();
}

void CallDurationCounter::startTicker() {
    if (!ticker_->isActive()) {
        ticker_->start();
    }
}

void CallDurationCounter::stopTicker() {
    ticker_->stop();
    refresh();
}

// The reduced-animation choice is read only here, so a change of it during a call takes effect at
// the next status change.
void CallDurationCounter::syncPulse() {
    const bool reduced = options_.reduceAnimations && options_.reduceAnimations();
    const bool wanted = isLive() && !reduced;
    if (wanted && pulse_->state() != QAbstractAnimation::Running) {
        pulse_->start();
    } else if (!wanted && pulse_->state() == QAbstractAnimation::Running) {
        pulse_->stop();
        pulse_->setCurrentTime(0);
    }
}

bool CallDurationCounter::tickerRunning() const {
    return ticker_->isActive();
}

bool CallDurationCounter::pulseRunning() const {
    return pulse_->state() == QAbstractAnimation::Running;
}

std::int64_t CallDurationCounter::elapsedSeconds() const {
    if (!connectedAt_) {
        return 0;
    }
    // value_or evaluates its argument first, so the clock is read even when the hang-up time is
    // used.
    const TimePoint end = hangUpAt_.value_or(now());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - *connectedAt_).count();
    // Whole seconds are cut, not rounded: 1999 ms counts as 1. A supplied clock that runs
    // backwards gives 0.
    return std::clamp<std::int64_t>(ms / 1000, 0, kMaxElapsedSeconds);
}

void CallDurationCounter::refresh() {
    setAccessibleName(connectedAt_ ? accessibilityLabel() : QString());
    // The text can grow, as from "59:59" to "01:00:00", so the layout must ask for the size again.
    updateGeometry();
    update();
    if (isLive() && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// The fade starts from the present mix, so a status change in the middle of one turns back without
// a jump in colour.
void CallDurationCounter::animateLiveMixTo(double target) {
    fillChange_->stop();
    fillChange_->setStartValue(liveMix_);
    fillChange_->setEndValue(target);
    fillChange_->start();
}

QColor CallDurationCounter::fillColor() const {
    return mixed(kIdleFill, kLiveFill, liveMix_);
}

CallDurationCounter::TimePoint CallDurationCounter::now() const {
    return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

QFont CallDurationCounter::timeFont() const {
    QFont font = callViewMonoFont();
    // The factor 0.75 turns pixels at 96 per inch into points at 72 per inch, here 10.8 points.
    font.setPointSizeF(14.4 * 0.75);  // 14.4 logical pixels
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

QSize CallDurationCounter::sizeHint() const {
    if (!connectedAt_) {
        return {0, 0};
    }
    // Every digit as wide as "0", so the pill keeps its width from tick to tick.
    const QFontMetrics metrics(timeFont());
    QString sample = text();
    for (QChar& c : sample) {
        if (c.isDigit()) {
            c = QLatin1Char('0');
        }
    }
    // The dot and its gap take 16 pixels only while live, so the pill gets narrower at hang-up.
    // paintEvent shifts the text by the same amount.
    const int dot = isLive() ? kDotSize + kDotGap : 0;
    return {kPadX * 2 + dot + metrics.horizontalAdvance(sample) + 1, kPadY * 2 + metrics.height()};
}

void CallDurationCounter::paintEvent(QPaintEvent*) {
    if (!connectedAt_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path; the half-pixel inset keeps the border from
    // being cut at the widget's edge.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    painter.setPen(QPen(mixed(kIdleBorder, kLiveBorder, liveMix_), 1));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(pill, radius, radius);

    double x = kPadX;
    const double centerY = height() / 2.0;
    if (isLive()) {
        const QPointF dotCenter(x + kDotSize / 2.0, centerY);
        if (pulseRunning()) {
            // The ring grows as it fades: at v = 0 it has radius 4 and opacity 0.6, at 0.5 radius
            // 7.2 and opacity 0.3, and at 1 radius 10.4 and opacity 0.
            const double v = pulse_->currentValue().toDouble();
            const double opacity = std::clamp((1.0 - v) * 0.6, 0.0, 1.0);
            const double ring = kDotSize / 2.0 * (1.0 + 1.6 * v);
            QColor ringColour = kDot;
            ringColour.setAlphaF(static_cast<float>(opacity));
            painter.setPen(Qt::NoPen);
            painter.setBrush(ringColour);
            painter.drawEllipse(dotCenter, ring, ring);
        }
        QColor glow = kDot;
        glow.setAlphaF(0.35f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(dotCenter, kDotSize / 2.0 + 1.5, kDotSize / 2.0 + 1.5);
        painter.setBrush(kDot);
        painter.drawEllipse(dotCenter, kDotSize / 2.0, kDotSize / 2.0);
        x += kDotSize + kDotGap;
    }
    painter.setFont(timeFont());
    painter.setPen(isLive() ? kLiveText : kIdleText);
    painter.drawText(QRectF(x, 0, width() - x - kPadX, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace tandrell::calls
