/*
 * Paints a coloured strip for a live call, with an icon, a status text and an underlined label.
 * setCall stores the call and derives the colour from its status; whether there is a colour then
 * decides if the bar shows, gets a text and paints. A language change rebuilds the text from the
 * stored call, and a mouse release inside the bar emits openRequested.
 */
#include "root/layout/active_call_bar.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace tandrell::shell {

ActiveCallBar::ActiveCallBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ActiveCallBar"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 0, 16, 0);
    line->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_call.svg"), Qt::white, 18));
    line->addWidget(icon_);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ActiveCallBarText"));
    // The text holds the caller's name, so markup in it is shown as typed and not read as rich
    // text.
    text_->setTextFormat(Qt::PlainText);
    text_->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    line->addWidget(text_, 1);
    open_ = new QLabel(QStringLiteral("Open"), this);
    open_->setStyleSheet(QStringLiteral("color: white; font-size: 14px; text-decoration: underline;"));
    line->addWidget(open_);
    hide();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

std::optional<QColor> ActiveCallBar::colorFor(calls::CallStatus status) {
    switch (status) {
        case calls::CallStatus::ringing:
            return QColor::fromRgba(0xFF1976D2);
        case calls::CallStatus::connected:
            return QColor::fromRgba(0xFF388E3C);
        case calls::CallStatus::connecting:
            return QColor::fromRgba(0xFFF57C00);
        default:
            return std::nullopt;
    }
}

void ActiveCallBar::setCall(const std::optional<calls::AppCallData>& call) {
    call_ = call;
    // Set before the calls below, because retranslate and paintEvent read call_ and color_. A
    // status without a colour hides the bar even though call_ is kept.
    color_ = call ? colorFor(call->callStatus) : std::nullopt;
    setVisible(color_.has_value());
    retranslate();
    update();
}

QString ActiveCallBar::text() const {
    return text_->text();
}

void ActiveCallBar::retranslate() {
    if (!call_ || !color_) {
        text_->clear();
        return;
    }
    const QString caller = call_->caller_name ? QString::fromStdString(*call_->caller_name)
                                              : I18nContextX::t(this, QStringLiteral("unknownCaller"));
    const TranslationParams params{{QStringLiteral("callerName"), caller}};
    switch (call_->callStatus) {
        case calls::CallStatus::ringing:
            text_->setText(I18nContextX::t(this, QStringLiteral("desktopLayoutIncomingCallFrom"), params));
            break;
        case calls::CallStatus::connected:
            text_->setText(I18nContextX::t(this, QStringLiteral("desktopLayoutInCallWith"), params));
            break;
        // Only connecting gets here: the check at the top lets through just the statuses that have
        // a colour.
        default:
            text_->setText(I18nContextX::t(this, QStringLiteral("connecting")));
            break;
    }
}

void ActiveCallBar::paintEvent(QPaintEvent*) {
    if (!color_) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), *color_);
}

void ActiveCallBar::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the bar before the release does nothing.
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT openRequested();
    }
}

}  // namespace tandrell::shell
