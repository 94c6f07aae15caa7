/*
 * Builds the desktop frame around a page: a header, a folding sidebar, a call bar and the page
 * below it. State comes from three services, each of which may be null, through listeners that run
 * onSession, onUnread and onCall; these read the current state afresh, so they can be repeated at
 * will. Clicks go out through go() to the router, and its stack changes come back through
 * onLocation to mark the selected item. The first paint starts the session bootstrap. Theme,
 * language and fold changes rerun applyColors, retranslate or both.
 */
#include "root/layout/desktop_layout.h"

#include "accounts/auth_cubit.h"
#include "calls/call_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/pane/chat_list_row.h"
#include "platform/async/spawn.h"
#include "platform/ui/language_change.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "root/layout/active_call_bar.h"
#include "root/layout/sidebar_item.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/app_logo.h"
#include "shell/widgets/avatar_circle.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tandrell::shell {
namespace {

const QColor kCallGreen = QColor::fromRgba(0xFF43A047);
const QString kChats = paths::chats;
const QString kCall = paths::call;
const QString kSettings = paths::settings;
// Pixels used by onUnread: a short count still gets a badge 20 wide, and longer text gets 8 more
// than its own width.
constexpr int kUnreadBadgeMinWidth = 20;
constexpr int kUnreadBadgePadding = 8;

QString iconPath(const char* style, const char* name) {
    return QStringLiteral(":/icons/%1_%2.svg").arg(QLatin1String(style), QLatin1String(name));
}

// The ease-in-out curve: a cubic from (0.42, 0) to (0.58, 1).
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QToolButton* headerButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    return button;
}

}  // namespace

DesktopLayout::DesktopLayout(DesktopLayoutServices services, QWidget* page, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), page_(page) {
    setObjectName(QStringLiteral("DesktopLayout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("DesktopLayoutDivider"));
    divider_->setFixedWidth(1);
    divider_->setAutoFillBackground(true);
    row->addWidget(divider_);
    auto* content = new QVBoxLayout;
    content->setSpacing(0);
    callBar_ = new ActiveCallBar(this);
    connect(callBar_, &ActiveCallBar::openRequested, this, [this] { go(kCall); });
    content->addWidget(callBar_);
    if (page_ != nullptr) {
        // The layout takes the page over as its child, so the page is deleted with it. The stretch
        // of 1 gives the page the height that the call bar leaves.
        page_->setParent(this);
        content->addWidget(page_, 1);
    }
    row->addLayout(content, 1);
    column->addLayout(row, 1);

    widthAnimation_.setDuration(static_cast<int>(kSidebarAnimation.count()));
    widthAnimation_.setEasingCurve(easeInOut());
    // The sidebar has a fixed width, so each animation step sets a new one and the row moves the
    // page along with it.
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& width) { sidebar_->setFixedWidth(width.toInt()); });

    if (services_.auth != nullptr) {
        sessionChanges_ = services_.auth->listen([this](const accounts::AuthState&) { onSession(); });
    }
    if (services_.chat != nullptr) {
        chatChanges_ = services_.chat->listen([this](const chat::ChatState&) { onUnread(); });
    }
    if (services_.calls != nullptr) {
        callChanges_ = services_.calls->listen([this](const calls::CallState&) { onCall(); });
    }
    // The first fill is done by hand, so the widgets show the current state even if no change ever
    // arrives. It needs the header, sidebar and call bar built above.
    onSession();
    onUnread();
    onCall();
    applyColors();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

DesktopLayout::~DesktopLayout() = default;

QWidget* DesktopLayout::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("DesktopHeader"));
    header_->setFixedHeight(kDesktopHeaderHeight);
    header_->setAutoFillBackground(true);
    auto* line = new QHBoxLayout(header_);
    platform::ui::setLogicalMargins(line, header_, 12, 0, 16, 0);
    line->setSpacing(8);
    toggle_ = headerButton(header_, "SidebarToggle");
    connect(toggle_, &QToolButton::clicked, this, &DesktopLayout::toggleSidebar);
    line->addWidget(toggle_);
    logo_ = new AppLogo(100, 28, false, header_);
    line->addWidget(logo_);
    line->addStretch();

    unread_ = new QWidget(header_);
    unread_->setObjectName(QStringLiteral("UnreadIndicator"));
    unread_->setFixedSize(40, 40);
    auto* bubble = new QLabel(unread_);
    // applyColors finds the icon by this name and gives it its pixmap; renaming it here alone
    // would leave it blank.
    bubble->setObjectName(QStringLiteral("UnreadIcon"));
    bubble->setGeometry(8, 9, 22, 22);
    unreadCount_ = new QLabel(unread_);
    unreadCount_->setObjectName(QStringLiteral("UnreadCount"));
    unreadCount_->setAlignment(Qt::AlignCenter);
    unreadCount_->setGeometry(20, 2, 20, 16);
    unreadCount_->setStyleSheet(
        QStringLiteral("background: #E53935; color: white; border-radius: 8px; "
                       "font-size: 10px; font-weight: 700;"));
    line->addWidget(unread_);

    settingsButton_ = headerButton(header_, "HeaderSettings");
    connect(settingsButton_, &QToolButton::clicked, this, &DesktopLayout::openSettings);
    line->addWidget(settingsButton_);
    avatarButton_ = headerButton(header_, "HeaderAvatar");
    avatar_ = new AvatarCircle(16, avatarButton_);
    // Lets clicks on the picture reach the button beneath, which opens the settings.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_->move(4, 4);
    connect(avatarButton_, &QToolButton::clicked, this, &DesktopLayout::openSettings);
    line->addWidget(avatarButton_);
    return header_;
}

QWidget* DesktopLayout::buildSidebar() {
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("DesktopSidebar"));
    sidebar_->setFixedWidth(kSidebarExpandedWidth);
    sidebar_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    chatsItem_ = new SidebarItem(
        {iconPath("outlined", "chat_bubble"), iconPath("filled", "chat_bubble"), {}, {}}, sidebar_);
    chatsItem_->setObjectName(QStringLiteral("SidebarChats"));
    connect(chatsItem_, &SidebarItem::clicked, this, [this] { navigate(0); });
    column->addWidget(chatsItem_);
    callItem_ =
        new SidebarItem({iconPath("outlined", "call"), iconPath("filled", "call"), {}, kCallGreen}, sidebar_);
    callItem_->setObjectName(QStringLiteral("SidebarActiveCall"));
    connect(callItem_, &SidebarItem::clicked, this, [this] { navigate(1); });
    column->addWidget(callItem_);
    // Pushes the divider, the settings item and the call card to the bottom of the sidebar.
    column->addStretch();
    sidebarDivider_ = new QWidget(sidebar_);
    sidebarDivider_->setFixedHeight(1);
    sidebarDivider_->setAutoFillBackground(true);
    column->addWidget(sidebarDivider_);
    settingsItem_ =
        new SidebarItem({iconPath("outlined", "settings"), iconPath("filled", "settings"), {}, {}}, sidebar_);
    settingsItem_->setObjectName(QStringLiteral("SidebarSettings"));
    connect(settingsItem_, &SidebarItem::clicked, this, &DesktopLayout::openSettings);
    column->addWidget(settingsItem_);
    column->addWidget(buildCallCard());
    return sidebar_;
}

QWidget* DesktopLayout::buildCallCard() {
    callCard_ = new QWidget(sidebar_);
    callCard_->setObjectName(QStringLiteral("SidebarCallCard"));
    callCard_->setCursor(Qt::PointingHandCursor);
    callCard_->setAttribute(Qt::WA_StyledBackground);
    QColor tint = kCallGreen;
    tint.setAlphaF(0.12F);
    // The selector names the card itself, so its background and margin do not spread to the labels
    // inside.
    callCard_->setStyleSheet(
        QStringLiteral("#SidebarCallCard { background: %1; border-radius: 12px; margin: 4px 10px; }")
            .arg(cssColor(tint)));
    auto* line = new QHBoxLayout(callCard_);
    line->setContentsMargins(22, 14, 22, 14);
    line->setSpacing(10);
    auto* icon = new QLabel(callCard_);
    icon->setPixmap(platform::ui::SvgIcon::pixmap(iconPath("filled", "call"), kCallGreen, 20));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    callCardTitle_ = new QLabel(QStringLiteral("In Call"), callCard_);
    callCardTitle_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 700;").arg(cssColor(kCallGreen)));
    texts->addWidget(callCardTitle_);
    callCardName_ = new QLabel(callCard_);
    callCardName_->setObjectName(QStringLiteral("SidebarCallCardName"));
    callCardName_->setTextFormat(Qt::PlainText);
    // Without a small minimum, a long caller name would ask for its full text width and press
    // against the fixed width of the sidebar.
    callCardName_->setMinimumWidth(1);
    texts->addWidget(callCardName_);
    line->addLayout(texts, 1);
    // The card has no click signal, so eventFilter watches it for a mouse release. The children
    // are made transparent to the mouse so that a release on a label also lands on the card;
    // children added after this loop would be left out.
    for (QWidget* child : callCard_->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    callCard_->installEventFilter(this);
    return callCard_;
}

// Looked up on each use and possibly null, for instance before the layout has a place under a
// router; go() and onLocation check for that.
platform::ui::Router* DesktopLayout::router() const {
    return platform::ui::Router::of(this);
}

void DesktopLayout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyColors sets this widget's own palette and so can raise the event again. The repeat ends
    // because Qt sends no change for an equal palette.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    // installDesktopLayout creates the layout without a parent, so the router can be found only
    // once it is placed. The old router is disconnected, or its stack changes would still move the
    // selection. onLocation then runs once by hand because the router may already have a path.
    if (event->type() == QEvent::ParentChange) {
        platform::ui::Router* current = router();
        if (current != watchedRouter_) {
            if (watchedRouter_) {
                disconnect(watchedRouter_, nullptr, this, nullptr);
            }
            watchedRouter_ = current;
            if (current != nullptr) {
                connect(current, &platform::ui::Router::stackChanged, this, &DesktopLayout::onLocation);
            }
        }
        onLocation();
    }
}

void DesktopLayout::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (painted_) {
        return;
    }
    // Painting happens many times, but the bootstrap must start once per layout. The zero timer
    // puts it after the current paint, when control is back in the event loop.
    painted_ = true;
    QPointer<DesktopLayout> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) {
            return;
        }
        platform::async::spawn(runSessionBootstrap(self->services_, self->lifetime_.token()),
                               "DesktopLayout bootstrap");
        Q_EMIT self->sessionBootstrapStarted();
    });
}

bool DesktopLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == callCard_ && event->type() == QEvent::MouseButtonRelease) {
        go(kCall);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopLayout::retranslate() {
    const auto t = [this](const char* key) {
        return I18nContextX::t(this, QString::fromLatin1(key));
    };
    toggle_->setToolTip(collapsed_ ? t("desktopLayoutExpandSidebar") : t("desktopLayoutCollapseSidebar"));
    settingsButton_->setToolTip(t("settings"));
    chatsItem_->setLabel(t("chats"));
    callItem_->setLabel(t("desktopLayoutActiveCall"));
    settingsItem_->setLabel(t("settings"));
    // Both can show a translated fallback, for a missing client name or caller name, so they have
    // to run again in the new language.
    onSession();
    onCall();
}

void DesktopLayout::applyColors() {
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    // Sets the window colour only, which shows on the header, the sidebar and the dividers because
    // they were built with autoFillBackground on.
    const auto fill = [](QWidget* widget, QColor color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
    };
    fill(this, colors.background);
    fill(header_, colors.panel);
    fill(sidebar_, colors.panel);
    QColor line = colors.border;
    line.setAlphaF(0.85F);
    fill(divider_, line);
    fill(sidebarDivider_, line);
    // The open menu's arrow points to where the sidebar folds away: mirrored right to left.
    platform::ui::setDirectionalIcon(toggle_, iconPath("filled", collapsed_ ? "menu" : "menu_open"),
                                     colors.textPrimary, 22);
    settingsButton_->setIcon(
        platform::ui::SvgIcon::icon(iconPath("outlined", "settings"), colors.textPrimary, 22));
    if (auto* bubble = unread_->findChild<QLabel*>(QStringLiteral("UnreadIcon"))) {
        bubble->setPixmap(
            platform::ui::SvgIcon::pixmap(iconPath("filled", "chat_bubble"), colors.textPrimary, 22));
    }
    avatar_->setBackground(colors.accent);
    onSession();
    callCardName_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(colors.textSecondary)));
}

void DesktopLayout::toggleSidebar() {
    // Flipped first, because applyColors picks the menu icon by it, retranslate the tooltip, and
    // onCall, reached through retranslate, hides the call card while folded.
    collapsed_ = !collapsed_;
    widthAnimation_.stop();
    // Starts from the present width, so a second click in mid-fold turns back from there without a
    // jump.
    widthAnimation_.setStartValue(sidebar_->width());
    widthAnimation_.setEndValue(collapsed_ ? kSidebarCollapsedWidth : kSidebarExpandedWidth);
    widthAnimation_.start();
    for (SidebarItem* item : {chatsItem_, callItem_, settingsItem_}) {
        item->setCollapsed(collapsed_);
    }
    applyColors();
    retranslate();
}

// Index 0 is chats and 1 is the call page; other numbers do nothing.
void DesktopLayout::navigate(int index) {
    if (index == 0) {
        go(kChats);
    } else if (index == 1) {
        go(kCall);
    }
}

void DesktopLayout::openSettings() {
    go(kSettings);
}

void DesktopLayout::go(const QString& path) {
    if (platform::ui::Router* current = router()) {
        current->go(path);
    }
}

void DesktopLayout::onLocation() {
    platform::ui::Router* current = router();
    const QString location = current != nullptr ? current->currentPath().value_or(QString()) : QString();
    // Chats is the fallback: it is selected for each path that does not begin with the call path,
    // and also when there is no router or no path. Prefixes are compared, so pages below the call
    // path count as the call.
    const int selected = location.startsWith(kCall) ? 1 : 0;
    chatsItem_->setSelected(selected == 0);
    callItem_->setSelected(selected == 1);
    settingsItem_->setSelected(location.startsWith(kSettings));
}

void DesktopLayout::onSession() {
    const accounts::AuthState session =
        services_.auth != nullptr ? services_.auth->state() : accounts::AuthState{};
    settingsButton_->setVisible(session.isLoggedIn);
    avatarButton_->setVisible(session.isLoggedIn);
    const QString name = QString::fromStdString(session.clientName.value_or(std::string()));
    const QString url =
        session.profilePicture ? QString::fromStdString(session.profilePicture->fileUrl) : QString();
    // This method also runs for theme, language and fold changes, so an unchanged picture is not
    // set again. The fallback below is set each time, as its colour may have changed.
    if (avatar_->imageUrl() != url) {
        avatar_->setImageUrl(url);
    }
    avatar_->setFallback(AvatarCircle::initialOf(name), 14,
                         AppColorsContext::appColorsOrLight(this).onAccent);
    avatarButton_->setToolTip(name.isEmpty() ? I18nContextX::t(this, QStringLiteral("settings")) : name);
}

void DesktopLayout::onUnread() {
    const qint64 count = services_.chat != nullptr ? services_.chat->state().totalUnreadCount() : 0;
    // The listener runs on chat changes of many kinds, but only a new count needs work. To hide
    // the indicator on a first count of zero, shownUnread_ has to start out unequal to zero.
    if (shownUnread_ == count) {
        return;
    }
    shownUnread_ = count;
    unread_->setVisible(count > 0);
    const QString text = count > 0 ? chat::screens::countBadgeText(count) : QString();
    unreadCount_->setText(text);
    // Wide enough for its text ("999+" at most), growing leftwards from the indicator's right edge.
    unreadCount_->ensurePolished();
    // The badge is at least 20 and at most the indicator's 40 wide. A text 9 wide gives 17, raised
    // to 20, and starts at x 20; one 26 wide gives 34 and starts at x 6. The label must be
    // polished first, or the text could be measured before the 10px style applies.
    const int width = std::min(
        unread_->width(), std::max(kUnreadBadgeMinWidth, unreadCount_->fontMetrics().horizontalAdvance(text) +
                                                             kUnreadBadgePadding));
    unreadCount_->setGeometry(unread_->width() - width, 2, width, 16);
    chatsItem_->setBadge(text);
}

void DesktopLayout::onCall() {
    std::optional<calls::AppCallData> call =
        services_.calls != nullptr ? services_.calls->state().ongoingCall : std::nullopt;
    // An ended or rejected record may stay behind; it is no call to go back to.
    if (call && !calls::isLiveStatus(call->callStatus)) {
        // call is a copy, so clearing it leaves the service's state as it was.
        call.reset();
    }
    callItem_->setVisible(call.has_value());
    // The folded sidebar keeps the call item but not the wider card.
    callCard_->setVisible(call.has_value() && !collapsed_);
    if (call) {
        callCardName_->setText(call->caller_name ? QString::fromStdString(*call->caller_name)
                                                 : I18nContextX::t(this, QStringLiteral("caller")));
    }
    callBar_->setCall(call);
}

void installDesktopLayout(ShellPages& pages, std::function<DesktopLayoutServices()> services) {
    // services runs each time a layout is made, not at installation, so it can return what exists
    // at that moment. What it refers to must live as long as the stored function. The layout is
    // returned without a parent and has taken content as its child.
    pages.desktopLayout = [services](QWidget* content) -> QWidget* {
        return new DesktopLayout(services(), content);
    };
}

}  // namespace tandrell::shell
