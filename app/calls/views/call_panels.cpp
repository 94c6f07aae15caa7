/*
 * Builds the three faces of the call page and turns their button clicks into engine events,
 * service calls and navigation. A panel copies the call data it is given, builds its widgets once,
 * then fills in colours through recolour and texts through retranslate, so both need the widgets
 * to exist first. The ringing and connecting panels keep the call they were built with, while the
 * connected panel takes newer states through setState. Clicks do not change the shown state
 * themselves; the connected panel waits for the next state to do that.
 */
#include "calls/views/call_panels.h"

#include "calls/call_cubit.h"
#include "calls/views/call_action_button.h"
#include "calls/views/call_avatar.h"
#include "calls/views/call_duration_counter.h"
#include "calls/views/call_view_style.h"
#include "calls/views/round_action_button.h"
#include "calls/voip_cubit.h"
#include "platform/async/spawn.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::calls {

namespace {

// The widget is passed along because the lookup takes its language from that context; keys must be
// plain Latin-1.
QString t(const QWidget* context, const char* key) {
    return shell::I18nContextX::t(context, QString::fromLatin1(key));
}

// Plain text matters because a caller's name comes from the call record: angle brackets in it are
// shown as typed and not read as markup.
QLabel* textLine(QWidget* parent, double pixelSize, QFont::Weight weight) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(callViewFont(pixelSize, weight));
    return label;
}

// Changes one role in a copy of the label's palette and keeps the rest. The resulting palette
// event goes to the label, not to the panel around it, so recolouring from a panel's changeEvent
// does not loop.
void setTextColour(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The secondary lines: the page's text colour at 70 %, readable on the light page too.
QColor mutedOnPage(const QWidget* context) {
    QColor color = onCallPageColor(context);
    color.setAlphaF(0.7f);
    return color;
}

// Only a missing name falls back to the translated key; a name that is present but empty is shown
// as an empty line.
QString callerOr(const AppCallData& call, const QWidget* context, const char* key) {
    return call.caller_name ? QString::fromStdString(*call.caller_name) : t(context, key);
}

// The router is asked for at the moment of the click, since it may not exist when a panel is
// built. Without one the click leaves the page as it is.
void goTo(const CallViewServices& services, const QString& path) {
    if (platform::ui::Router* router = services.currentRouter()) {
        router->go(path);
    }
}

}  // namespace

CallPanelKind panelFor(CallStatus status) {
    switch (status) {
        case CallStatus::ringing:
            return CallPanelKind::ringing;
        case CallStatus::connecting:
            return CallPanelKind::connecting;
        case CallStatus::connected:
        // Hanging up shares the connected panel, so the page keeps its layout until the call is
        // over; retranslate then switches the state line to "hangingUp".
        case CallStatus::disconnecting:
            return CallPanelKind::connected;
        default:
            return CallPanelKind::none;
    }
}

// The panel has no way to take a newer call, so a changed record needs a new panel.
RingingCallPanel::RingingCallPanel(const AppCallData& call, CallViewServices services, QWidget* parent)
    : QWidget(parent), call_(call), services_(std::move(services)) {
    setObjectName(QStringLiteral("RingingCallPanel"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(new CallAvatar(call_, 56, services_.chat, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    name_ = textLine(this, 28, QFont::Bold);
    column->addWidget(name_);
    column->addSpacing(6);
    hint_ = textLine(this, 16, QFont::Normal);
    column->addWidget(hint_);
    column->addSpacing(36);
    auto* row = new QHBoxLayout;
    row->setSpacing(40);
    decline_ =
        new RoundActionButton(QStringLiteral(":/icons/filled_call_end.svg"), kDeclineRed, QString(), this);
    accept_ = new RoundActionButton(QStringLiteral(":/icons/filled_call.svg"), kAcceptGreen, QString(), this);
    for (RoundActionButton* button : {decline_, accept_}) {
        button->setElevated(false);
    }
    row->addStretch();
    row->addWidget(decline_);
    row->addWidget(accept_);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    connect(decline_, &QAbstractButton::clicked, this, [this] {
        // Adding the event may cause this panel to be destroyed before the call returns. The
        // services are therefore copied to the stack and the panel is watched through a QPointer;
        // after the event no member may be read, and the move to the chats happens only if the
        // panel still exists.
        const CallViewServices services = services_;
        const QPointer<RingingCallPanel> self(this);
        if (services.voip != nullptr) {
            // The local flag is read from the engine's state at the click, before the event can
            // change it, and not from the call stored here.
            services.voip->add(event::RejectCall{services.voip->state().isLocal(), true});
        }
        if (self) {
            goTo(services, shell::paths::chats);
        }
    });
    // Accepting only reports the event and does not navigate. As no statement follows it, this
    // handler needs neither the copy nor the QPointer used for declining.
    connect(accept_, &QAbstractButton::clicked, this, [this] {
        if (services_.voip != nullptr) {
            services_.voip->add(event::AcceptCall{});
        }
    });
    // Palette events arrive only on later changes, so the first colours have to be set by hand.
    recolour();
    // The constructor writes no text of its own; the name, hint and captions come solely from
    // retranslate.
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

QString RingingCallPanel::nameText() const {
    return name_->text();
}

void RingingCallPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        recolour();
    }
    QWidget::changeEvent(event);
}

// Only the texts follow the theme. The green and red of the two buttons are fixed when they are
// created.
void RingingCallPanel::recolour() {
    setTextColour(name_, onCallPageColor(this));
    setTextColour(hint_, mutedOnPage(this));
    for (RoundActionButton* button : {decline_, accept_}) {
        button->setCaptionColor(mutedOnPage(this));
    }
}

void RingingCallPanel::retranslate() {
    name_->setText(callerOr(call_, this, "incomingCall"));
    hint_->setText(t(this, "dashboardCallIncoming"));
    decline_->setCaption(t(this, "decline"));
    accept_->setCaption(t(this, "accept"));
}

// The services are needed only to build the avatar and are not stored, because this panel has no
// controls.
ConnectingCallPanel::ConnectingCallPanel(const AppCallData& call, CallViewServices services, QWidget* parent)
    : QWidget(parent), call_(call) {
    setObjectName(QStringLiteral("ConnectingCallPanel"));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    // The spinner and avatar overlap, which a box layout cannot do, so both are placed by hand in
    // a fixed square of 140 pixels. The avatar is created second and therefore lies above the
    // spinner, 14 pixels in from the top left.
    auto* ring = new QWidget(this);
    ring->setFixedSize(140, 140);
    spinner_ = new platform::ui::CircularSpinner(onCallPageColor(parent), 3.0, 140, ring);
    spinner_->setGeometry(0, 0, 140, 140);
    auto* avatar = new CallAvatar(call_, 56, services.chat, ring);
    avatar->move(14, 14);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    name_ = textLine(this, 26, QFont::Bold);
    column->addWidget(name_);
    column->addSpacing(6);
    state_ = textLine(this, 16, QFont::Normal);
    column->addWidget(state_);
    column->addStretch();
    recolour();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

QString ConnectingCallPanel::nameText() const {
    return name_->text();
}

void ConnectingCallPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        recolour();
    }
    QWidget::changeEvent(event);
}

void ConnectingCallPanel::recolour() {
    spinner_->setColor(onCallPageColor(this));
    setTextColour(name_, onCallPageColor(this));
    setTextColour(state_, mutedOnPage(this));
}

void ConnectingCallPanel::retranslate() {
    name_->setText(callerOr(call_, this, "caller"));
    state_->setText(t(this, "connecting"));
}

// The state must hold a call: the constructor and retranslate both read ongoingCall without
// checking it.
ConnectedCallPanel::ConnectedCallPanel(const CallState& state, CallViewServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(std::move(services)) {
    setObjectName(QStringLiteral("ConnectedCallPanel"));
    // Refers to the panel's own copy and is used only while constructing, since setState replaces
    // that copy later.
    const AppCallData& call = *state_.ongoingCall;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 24);

    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("CallBackButton"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    back_ = back;
    column->addWidget(back_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch();

    stateLine_ = textLine(this, 16, QFont::DemiBold);
    column->addWidget(stateLine_);
    column->addSpacing(8);
    badges_ = new QWidget(this);
    badges_->setObjectName(QStringLiteral("CallQualityBadges"));
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(10);
    // Both the factory and the badge it returns are optional. The outbound badge is asked for
    // first, so it comes first in the row, and a missing one takes no room.
    if (services_.qualityBadge) {
        for (const bool outbound : {true, false}) {
            if (QWidget* badge = services_.qualityBadge(outbound, badges_)) {
                badgeRow->addWidget(badge);
            }
        }
    }
    column->addWidget(badges_, 0, Qt::AlignHCenter);
    column->addStretch();

    column->addWidget(new CallAvatar(call, 60, services_.chat, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    name_ = textLine(this, 26, QFont::Bold);
    column->addWidget(name_);
    column->addSpacing(8);
    CallDurationCounter::Options counting;
    counting.reduceAnimations = services_.reduceAnimations;
    counter_ = new CallDurationCounter(call.callStatus, counting, this);
    column->addWidget(counter_, 0, Qt::AlignHCenter);
    column->addStretch();

    auto* controls = new QHBoxLayout;
    controls->setSpacing(20);
    // Share and mute start without icon or caption because both depend on the call's state;
    // retranslate supplies them. The end button's icon never changes, so it is given here.
    share_ = new CallActionButton(QString(), QString(), onCallPageColor(parent), this);
    share_->setObjectName(QStringLiteral("CallShareButton"));
    mute_ = new CallActionButton(QString(), QString(), onCallPageColor(parent), this);
    mute_->setObjectName(QStringLiteral("CallMuteButton"));
    end_ = new CallActionButton(QStringLiteral(":/icons/filled_call_end.svg"), QString(), kDeclineRed, this);
    end_->setObjectName(QStringLiteral("CallEndButton"));
    controls->addStretch();
    controls->addWidget(share_);
    controls->addWidget(mute_);
    controls->addWidget(end_);
    controls->addStretch();
    column->addLayout(controls);

    connect(back, &QToolButton::clicked, this, [this] { onBack(); });
    connect(share_, &QAbstractButton::clicked, this, [this] { onShare(); });
    connect(mute_, &QAbstractButton::clicked, this, [this] { onMute(); });
    connect(end_, &QAbstractButton::clicked, this, [this] { onEnd(); });
    recolour();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void ConnectedCallPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        recolour();
    }
    QWidget::changeEvent(event);
}

// The end button is left out because its red does not depend on the theme. The name takes the
// scheme's secondary colour, unlike the state line above it.
void ConnectedCallPanel::recolour() {
    const QColor onPage = onCallPageColor(this);
    // The cast holds because the constructor stores a QToolButton in back_. The colour is part of
    // the icon's picture, so a theme change needs a new icon.
    static_cast<QToolButton*>(back_)->setIcon(
        platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_arrow_back.svg"), onPage, 24));
    setTextColour(stateLine_, onPage);
    setTextColour(name_, shell::AppColorsContext::themeOrLight(this).colorScheme.secondary);
    share_->setBackground(onPage);
    mute_->setBackground(onPage);
}

// The new state must also hold a call, and the same one, because the avatar is not rebuilt.
// Besides texts, retranslate renews the icons and the busy mark, which is why it runs here and not
// just on a language change.
void ConnectedCallPanel::setState(const CallState& state) {
    state_ = state;
    counter_->setStatus(state_.ongoingCall->callStatus);
    retranslate();
}

QString ConnectedCallPanel::stateLine() const {
    return stateLine_->text();
}

QString ConnectedCallPanel::nameText() const {
    // Asks whether the line would show if the panel did, so the answer is right even before the
    // panel itself is on screen.
    return name_->isVisibleTo(this) ? name_->text() : QString();
}

void ConnectedCallPanel::retranslate() {
    const AppCallData& call = *state_.ongoingCall;
    back_->setToolTip(t(this, "desktopLayoutBackToDashboardCallContinues"));
    // Any status other than disconnecting reads as a call in progress, so a panel given such a
    // state still shows a sensible line.
    stateLine_->setText(
        t(this, call.callStatus == CallStatus::disconnecting ? "hangingUp" : "callInProgress"));
    name_->setVisible(call.caller_name.has_value());
    name_->setText(call.caller_name ? QString::fromStdString(*call.caller_name) : QString());
    share_->setIconPath(call.isScreenSharing ? QStringLiteral(":/icons/filled_stop_screen_share.svg")
                                             : QStringLiteral(":/icons/filled_screen_share.svg"));
    share_->setCaption(t(this, call.isScreenSharing ? "stopScreenShare" : "shareScreen"));
    share_->setBusy(state_.isScreenSharingLoading);
    mute_->setIconPath(state_.muted ? QStringLiteral(":/icons/filled_mic_off.svg")
                                    : QStringLiteral(":/icons/filled_mic.svg"));
    mute_->setCaption(t(this, state_.muted ? "unmute" : "mute"));
    end_->setCaption(t(this, "endCall"));
}

void ConnectedCallPanel::onBack() {
    // The screen flag is cleared before leaving, so that a state arriving during the navigation
    // does not find the call page still wanted. The call goes on. The local copy of the services
    // lets the navigation proceed without reading a member after the cubit has been told.
    const CallViewServices services = services_;
    if (services.calls != nullptr) {
        services.calls->canShowCallScreen(false);
    }
    goTo(services, shell::paths::chats);
}

void ConnectedCallPanel::onShare() {
    if (services_.toggleScreenSharing) {
        // A click handler cannot await, so the task is handed to spawn. The caption and icon
        // change only when setState brings the result.
        platform::async::spawn(services_.toggleScreenSharing(), "toggleScreenSharing");
    }
}

void ConnectedCallPanel::onMute() {
    if (services_.muteCall && state_.ongoingCall) {
        // Sends the opposite of the last state received: with muted false, the click asks for
        // true. A second click before a new state arrives asks for true again and does not undo
        // the first.
        platform::async::spawn(services_.muteCall(state_.ongoingCall->uuid, !state_.muted), "muteCall");
    }
}

void ConnectedCallPanel::onEnd() {
    // Follows the same order as declining: copy, event, then navigation only if the panel has
    // survived the event.
    const CallViewServices services = services_;
    const QPointer<ConnectedCallPanel> self(this);
    if (services.voip != nullptr) {
        services.voip->add(event::CallEnded{false, true});
    }
    if (self) {
        goTo(services, shell::paths::chats);
    }
}

}  // namespace tandrell::calls
