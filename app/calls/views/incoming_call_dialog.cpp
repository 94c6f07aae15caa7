#include "calls/views/incoming_call_dialog.h"

#include "calls/views/call_avatar.h"
#include "calls/views/call_view_style.h"
#include "calls/views/round_action_button.h"
#include "calls/voip_cubit.h"
#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tandrell::calls {

namespace {

constexpr int kAvatarRadius = 56;
constexpr int kAvatarBox = 152;
constexpr int kRingDiameter = 112;

QString trimmed(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text).trimmed() : QString();
}

}  // namespace

PulsingAvatar::PulsingAvatar(const AppCallData& call, QVariantAnimation* pulse, chat::ChatCubit* chat,
                             QWidget* parent)
    : QWidget(parent), pulse_(pulse) {
    setFixedSize(kAvatarBox, kAvatarBox);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* avatar = new CallAvatar(call, kAvatarRadius, chat, this);
    avatar->move((kAvatarBox - 2 * kAvatarRadius) / 2, (kAvatarBox - 2 * kAvatarRadius) / 2);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

PulsingAvatar::Ring PulsingAvatar::ringAt(double value, double offset) {
    const double t = std::fmod(value + offset, 1.0);
    return {0.85 + 0.55 * t, 0.35 * std::clamp(1.0 - t, 0.0, 1.0)};
}

void PulsingAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double value = pulse_->currentValue().toDouble();
    const QPointF centre = QRectF(rect()).center();
    for (const double offset : {0.0, 0.5}) {
        const Ring ring = ringAt(value, offset);
        QColor colour = kAcceptGreen;
        colour.setAlphaF(static_cast<float>(ring.opacity));
        painter.setBrush(colour);
        const double radius = kRingDiameter / 2.0 * ring.scale;
        painter.drawEllipse(centre, radius, radius);
    }
}

IncomingCallDesktopDialog::IncomingCallDesktopDialog(AppCallData call, CallViewServices services,
                                                     std::function<void()> closeRoute, QWidget* parent)
    : QWidget(parent),
      call_(std::move(call)),
      services_(std::move(services)),
      closeRoute_(std::move(closeRoute)) {
    setObjectName(QStringLiteral("IncomingCallDesktopDialog"));
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(static_cast<int>(kIncomingCallPulsePeriod.count()));
    pulse_->setLoopCount(-1);
    pulse_->start();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(0);
    column->addWidget(new PulsingAvatar(call_, pulse_, services_.chat, this), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("IncomingCallName"));
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignHCenter);
    name_->setWordWrap(true);
    name_->setFont(callViewFont(22, QFont::Bold));
    name_->setMaximumHeight(QFontMetrics(name_->font()).lineSpacing() * 2 + 2);  // two lines at most
    column->addWidget(name_);
    column->addSpacing(6);
    incoming_ = new QLabel(QStringLiteral("Incoming call"), this);
    incoming_->setAlignment(Qt::AlignHCenter);
    incoming_->setFont(callViewFont(14));
    QPalette muted = incoming_->palette();
    QColor mutedText = muted.color(QPalette::WindowText);
    mutedText.setAlphaF(0.6f);
    muted.setColor(QPalette::WindowText, mutedText);
    incoming_->setPalette(muted);
    column->addWidget(incoming_);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    decline_ =
        new RoundActionButton(QStringLiteral(":/icons/filled_call_end.svg"), kDeclineRed, QString(), this);
    decline_->setObjectName(QStringLiteral("IncomingCallDecline"));
    accept_ = new RoundActionButton(QStringLiteral(":/icons/filled_call.svg"), kAcceptGreen, QString(), this);
    accept_->setObjectName(QStringLiteral("IncomingCallAccept"));
    buttons->addStretch();
    buttons->addWidget(decline_);
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(decline_, &QAbstractButton::clicked, this, [this] { onReject(); });
    connect(accept_, &QAbstractButton::clicked, this, [this] { onAccept(); });

    if (services_.voip != nullptr) {
        phase_ = services_.voip->state().callState.index();
        voipStates_ =
            services_.voip->listen([this](const VoipState& state) { onPhase(state.callState.index()); });
    }
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

QString IncomingCallDesktopDialog::displayNameFor(const AppCallData& call, const QWidget* context) {
    const QString caller = trimmed(call.caller_name);
    if (!caller.isEmpty()) {
        return caller;
    }
    const QString client = trimmed(call.clientName);
    if (!client.isEmpty()) {
        return client;
    }
    return shell::I18nContextX::t(context, QStringLiteral("caller"));
}

QString IncomingCallDesktopDialog::displayName() const {
    return name_->text();
}

void IncomingCallDesktopDialog::retranslate() {
    const QString name = displayNameFor(call_, this);
    const QFontMetrics metrics(name_->font());
    // Two lines, then an ellipsis.
    const int room =
        std::max(1, (kIncomingCallCardWidth - 56) * 2 - metrics.horizontalAdvance(QStringLiteral("…")) * 2);
    name_->setText(metrics.elidedText(name, Qt::ElideRight, room));
    decline_->setCaption(shell::I18nContextX::t(this, QStringLiteral("decline")));
    accept_->setCaption(shell::I18nContextX::t(this, QStringLiteral("accept")));
}

void IncomingCallDesktopDialog::onPhase(std::size_t phase) {
    if (phase == phase_) {
        return;
    }
    phase_ = phase;
    if (phase != VoipCallState(phase::Ringing{}).index()) {
        closeDialog();
    }
}

void IncomingCallDesktopDialog::onAccept() {
    if (services_.voip != nullptr) {
        services_.voip->add(event::AcceptCall{});
    }
    if (platform::ui::Router* router = services_.currentRouter()) {
        router->go(shell::paths::call);
    }
}

void IncomingCallDesktopDialog::onReject() {
    closeDialog();
    if (services_.voip != nullptr) {
        services_.voip->add(event::RejectCall{services_.voip->state().isLocal(), true});
    }
    platform::ui::Router* router = services_.currentRouter();
    if (router != nullptr && router->currentPath() == shell::paths::call) {
        router->go(shell::paths::chats);
    }
}

void IncomingCallDesktopDialog::closeDialog() {
    if (closing_) {
        return;
    }
    closing_ = true;
    if (closeRoute_) {
        closeRoute_();
    }
}

}  // namespace tandrell::calls
