#pragma once

#include "platform/ui/router.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/route_paths.h"

#include <functional>
#include <memory>

namespace tandrell::shell {

// The frames that pages sit in.
inline const QString kSignedOutFrame = QStringLiteral("signedOut");
inline const QString kSignedInFrame = QStringLiteral("signedIn");

// The screens the routes place. Screens that this build does not have yet are placeholders, replaced by the
// factory of the screen once it exists. Every screen sets its texts in one function that it hands to
// platform::ui::onLanguageChange, so a change of language reaches it where it stands (the rule is written in
// platform/ui/language_change.h).
struct ShellPages {
    std::function<QWidget*()> splash;
    std::function<QWidget*()> resetPassword;
    std::function<QWidget*(bool autoLogin)> login;
    std::function<QWidget*()> registration;
    std::function<QWidget*()> emailVerification;
    // The signed-in frame: the desktop layout around `content`.
    std::function<QWidget*(QWidget* content)> desktopLayout;
    std::function<QWidget*()> chatsDesktopPane;
    std::function<QWidget*(bool useDesktopLayout)> settings;
    std::function<QWidget*()> callDesktopView;
    std::function<QWidget*()> developerOptions;
    std::function<QWidget*()> conversation;

    static ShellPages placeholders();
};

// True only when `extra` is a map whose "autoLogin" member is the boolean true.
bool autoLoginFromExtra(const QVariant& extra);

// The route table: the outermost frame (with the notice listener), "/", the signed-out frame and
// its four pages, the signed-in frame and its four pages, and "/conversation".
platform::ui::RouteTable routes(const ShellPages& pages, UiNotificationCubit& notices);

// The root navigator's process-wide key.
const std::shared_ptr<platform::ui::NavigatorKey>& navigatorKey();

// The one router of the process, first at "/"; there are no redirects.
std::unique_ptr<platform::ui::Router> createRouter(const ShellPages& pages, UiNotificationCubit& notices);

}  // namespace tandrell::shell
