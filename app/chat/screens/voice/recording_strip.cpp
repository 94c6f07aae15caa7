/*
 * Shows three labels in a row over a rounded tint, all coloured from the theme's error colour.
 * Construction and changes of palette, parent or language go through restyle(), which also renews
 * the hint text and the width limit. A resize only shortens the stored hint again, and the owner
 * advances the counter through setDuration().
 */
#include "chat/screens/voice/recording_strip.h"

#include "chat/screens/voice/voice_waveform.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace tandrell::chat::screens {

RecordingStrip::RecordingStrip(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), counter_(new QLabel(this)), hint_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(icon_);
    row->addWidget(counter_);
    // Only the hint stretches, so it takes the width the icon and counter leave and is the one to
    // be cut short.
    row->addWidget(hint_, 1);
    setDuration({});
    restyle();
}

int RecordingStrip::widestFor(int windowWidth) {
    // A window of 900 px allows 732 px; one of 300 px would give 132, which is raised to 140.
    return std::max(kNarrowest, windowWidth - kWindowMargin);
}

void RecordingStrip::setDuration(std::chrono::milliseconds duration) {
    counter_->setText(formatMinutesSeconds(duration));
}

QString RecordingStrip::counterText() const {
    return counter_->text();
}

void RecordingStrip::restyle() {
    const QColor error = shell::AppColorsContext::themeOrLight(this).colorScheme.error;
    icon_->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_mic.svg"), error, 20,
                                                   devicePixelRatioF()));
    counter_->setStyleSheet(QStringLiteral("color:%1;font-weight:600").arg(shell::cssColor(error)));
    hint_->setStyleSheet(QStringLiteral("color:%1").arg(shell::cssColor(error)));
    // The full text is kept apart from the label, so a strip that grows wider can bring back words
    // that were cut.
    hintText_ = shell::I18nContextX::t(this, QStringLiteral("recordingTapToSend"));
    hint_->setText(hint_->fontMetrics().elidedText(hintText_, Qt::ElideRight, std::max(0, hint_->width())));
    // Without a parent the strip is its own window, and measuring it against itself would take 168
    // px off its width at each restyle.
    if (QWidget* window = this->window(); window && window != this)
        setMaximumWidth(widestFor(window->width()));
    update();
}

void RecordingStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hint_->setText(hint_->fontMetrics().elidedText(hintText_, Qt::ElideRight, std::max(0, hint_->width())));
}

void RecordingStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::LanguageChange)
        restyle();
    QWidget::changeEvent(event);
}

void RecordingStrip::paintEvent(QPaintEvent*) {
    QColor tint = shell::AppColorsContext::themeOrLight(this).colorScheme.error;
    tint.setAlphaF(0.12);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace tandrell::chat::screens
