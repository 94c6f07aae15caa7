/*
 * Switches one widget between a no-call placeholder and a call page as call states arrive. Each
 * state passes through onState, which builds the page it needs and, during a call, lets showPanel
 * keep, update or rebuild the panel over the video grid. The placeholder and the call page do not
 * live side by side: each show function deletes the other's page before building its own. There is
 * no outer layout, so place() sets the geometry after a rebuild and on every resize.
 */
#include "calls/views/call_desktop_view.h"

#include "calls/call_cubit.h"
#include "calls/views/call_in_app_routing.h"
#include "calls/views/call_video_grid.h"
#include "calls/views/call_view_style.h"
#include "calls/voip_cubit.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::calls {

CallDesktopView::CallDesktopView(CallViewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("CallDesktopView"));
    // The current state is applied by hand after subscribing, so a call already under way shows at
    // once instead of at the next change.
    if (services_.calls != nullptr) {
        callStates_ = services_.calls->listen([this](const CallState& state) { onState(state); });
        onState(services_.calls->state());
    } else {
        showPlaceholder();
    }
}

void CallDesktopView::onState(const CallState& state) {
    if (!state.ongoingCall) {
        showPlaceholder();
        return;
    }
    showCallPage();
    showPanel(state);
}

void CallDesktopView::showPlaceholder() {
    // The grid and the panel are created with the page as parent and go with it, so their pointers
    // and the kind are cleared together.
    if (callPage_ != nullptr) {
        delete callPage_;
        callPage_ = nullptr;
        grid_ = nullptr;
        panel_ = nullptr;
        kind_ = CallPanelKind::none;
        // The listener writes through grid_, which is null from here on, so it must not run again
        // until the next call page.
        voipStates_.cancel();
    }
    if (placeholder_ != nullptr) {
        return;
    }
    placeholder_ = new QWidget(this);
    placeholder_->setObjectName(QStringLiteral("NoCallPlaceholder"));
    auto* column = new QVBoxLayout(placeholder_);
    column->addStretch();
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.3f);
    auto* icon = new QLabel(placeholder_);
    icon->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/outlined_phone.svg"), faint, 72,
                                                  devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    noCall_ = new QLabel(placeholder_);
    noCall_->setAlignment(Qt::AlignHCenter);
    noCall_->setFont(callViewFont(18, QFont::DemiBold));
    column->addWidget(noCall_);
    column->addSpacing(6);
    hint_ = new QLabel(placeholder_);
    hint_->setAlignment(Qt::AlignHCenter);
    hint_->setWordWrap(true);
    hint_->setFont(callViewFont(14));
    QPalette muted = hint_->palette();
    QColor mutedText = muted.color(QPalette::WindowText);
    mutedText.setAlphaF(0.6f);
    muted.setColor(QPalette::WindowText, mutedText);
    hint_->setPalette(muted);
    column->addWidget(hint_);
    column->addStretch();
    // The labels get their texts only in this callback. noCall_ and hint_ are not cleared with the
    // placeholder, so use them only while placeholder_ is set.
    platform::ui::onLanguageChange(placeholder_, [this] {
        noCall_->setText(shell::I18nContextX::t(this, QStringLiteral("callDesktopNoActiveCall")));
        hint_->setText(shell::I18nContextX::t(this, QStringLiteral("callDesktopIncomingHint")));
    });
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    placeholder_->show();
    place();
    update();
}

void CallDesktopView::showCallPage() {
    if (callPage_ != nullptr) {
        return;
    }
    delete placeholder_;
    placeholder_ = nullptr;
    callPage_ = new QWidget(this);
    callPage_->setObjectName(QStringLiteral("CallPanel"));
    if (routing_ == nullptr) {
        // Not on the page: the page goes with the call, and the routing must still see the call go.
        routing_ = new CallInAppRouting(services_, this);
    }
    grid_ = new CallVideoGrid(callPage_);
    if (services_.voip != nullptr) {
        grid_->setRenderers(services_.voip->state().remoteRenderers);
        voipStates_ = services_.voip->listen(
            [this](const VoipState& state) { grid_->setRenderers(state.remoteRenderers); });
    }
    callPage_->show();
    place();
    update();
}

// Needs an ongoing call and a built call page; onState ensures both. A change of kind always
// rebuilds the panel. With the same kind, a connected panel of the same uuid takes the new state,
// an equal record changes nothing, and anything else rebuilds.
void CallDesktopView::showPanel(const CallState& state) {
    const AppCallData& call = *state.ongoingCall;
    const CallPanelKind kind = panelFor(call.callStatus);
    if (kind == kind_ && panel_ != nullptr) {
        // The connected panel keeps its duration counter while the same call turns from connected to hanging
        // up.
        auto* connected = qobject_cast<ConnectedCallPanel*>(panel_);
        if (connected != nullptr && call.uuid == panelCall_.uuid) {
            connected->setState(state);
            return;
        }
        if (call == panelCall_) {
            return;
        }
    }
    // With kind none, panel_ stays null, so the next state fails the check above and comes here
    // again, where deleting null does nothing.
    delete panel_;
    panel_ = nullptr;
    kind_ = kind;
    panelCall_ = call;
    switch (kind) {
        case CallPanelKind::ringing:
            panel_ = new RingingCallPanel(call, services_, callPage_);
            break;
        case CallPanelKind::connecting:
            panel_ = new ConnectingCallPanel(call, services_, callPage_);
            break;
        case CallPanelKind::connected: {
            auto* connected = new ConnectedCallPanel(state, services_, callPage_);
            connected->setState(state);
            panel_ = connected;
            break;
        }
        case CallPanelKind::none:
            break;
    }
    if (panel_ != nullptr) {
        panel_->show();
        // Grid and panel fill the same rectangle, so the stacking order decides which one is seen.
        panel_->raise();
    }
    place();
}

void CallDesktopView::place() {
    if (placeholder_ != nullptr) {
        placeholder_->setGeometry(rect());
    }
    if (callPage_ != nullptr) {
        callPage_->setGeometry(rect());
        // grid_ is set whenever callPage_ is, because showCallPage creates both before it calls
        // place().
        grid_->setGeometry(callPage_->rect());
        if (panel_ != nullptr) {
            panel_->setGeometry(callPage_->rect());
        }
    }
}

void CallDesktopView::resizeEvent(QResizeEvent*) {
    place();
}

void CallDesktopView::paintEvent(QPaintEvent*) {
    if (callPage_ == nullptr) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), callPageColor(this));
}

}  // namespace tandrell::calls
