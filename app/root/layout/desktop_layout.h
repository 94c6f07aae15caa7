#pragma once

#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"
#include "root/layout/session_bootstrap.h"
#include "shell/routes/app_routes.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QToolButton;

namespace platform::ui {
class Router;
}  // namespace platform::ui

namespace tandrell::shell {

class ActiveCallBar;
class AppLogo;
class AvatarCircle;
class SidebarItem;

inline constexpr int kDesktopHeaderHeight = 56;
inline constexpr int kSidebarCollapsedWidth = 64;
inline constexpr int kSidebarExpandedWidth = 220;
inline constexpr std::chrono::milliseconds kSidebarAnimation{220};

// The frame of the signed-in application around its page: a header (sidebar toggle, logo, unread indicator,
// settings and avatar while signed in), a collapsible sidebar (Chats, the live call, Settings, the call card)
// and the live call's bar above the page. Selection follows the router's location. Once per frame, after its
// first painted frame, it starts the session's background work (runSessionBootstrap).
class DesktopLayout : public QWidget {
    Q_OBJECT
public:
    DesktopLayout(DesktopLayoutServices services, QWidget* page, QWidget* parent = nullptr);
    ~DesktopLayout() override;

    bool sidebarCollapsed() const { return collapsed_; }
    void toggleSidebar();
    // 0: "/chats", 1: "/call"; any other index does nothing.
    void navigate(int index);
    void openSettings();

    QWidget* page() const { return page_; }
    QWidget* header() const { return header_; }
    QWidget* sidebar() const { return sidebar_; }
    QToolButton* toggleButton() const { return toggle_; }
    QWidget* unreadIndicator() const { return unread_; }
    QLabel* unreadCount() const { return unreadCount_; }
    QToolButton* settingsButton() const { return settingsButton_; }
    QToolButton* avatarButton() const { return avatarButton_; }
    AvatarCircle* avatar() const { return avatar_; }
    SidebarItem* chatsItem() const { return chatsItem_; }
    SidebarItem* activeCallItem() const { return callItem_; }
    SidebarItem* settingsItem() const { return settingsItem_; }
    QWidget* callCard() const { return callCard_; }
    QLabel* callCardName() const { return callCardName_; }
    ActiveCallBar* callBar() const { return callBar_; }

Q_SIGNALS:
    // The session's background work of this frame was started.
    void sessionBootstrapStarted();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSidebar();
    QWidget* buildCallCard();
    void retranslate();
    void applyColors();
    void onLocation();
    void onSession();
    void onUnread();
    void onCall();
    void go(const QString& path);
    platform::ui::Router* router() const;

    DesktopLayoutServices services_;
    QWidget* page_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QToolButton* toggle_ = nullptr;
    AppLogo* logo_ = nullptr;
    QWidget* unread_ = nullptr;
    QLabel* unreadCount_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QToolButton* avatarButton_ = nullptr;
    AvatarCircle* avatar_ = nullptr;
    SidebarItem* chatsItem_ = nullptr;
    SidebarItem* callItem_ = nullptr;
    SidebarItem* settingsItem_ = nullptr;
    QWidget* callCard_ = nullptr;
    QLabel* callCardTitle_ = nullptr;
    QLabel* callCardName_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    ActiveCallBar* callBar_ = nullptr;
    QVariantAnimation widthAnimation_;
    QPointer<platform::ui::Router> watchedRouter_;
    bool collapsed_ = false;
    bool painted_ = false;
    std::optional<qint64> shownUnread_;
    platform::state::Subscription sessionChanges_;
    platform::state::Subscription chatChanges_;
    platform::state::Subscription callChanges_;
    platform::async::Lifetime lifetime_;
};

// Makes the layout the signed-in frame of the route table's pages; the services are read for each frame.
void installDesktopLayout(ShellPages& pages, std::function<DesktopLayoutServices()> services);

}  // namespace tandrell::shell
