/*
 * Supplies the builders for the splash page and the signed-out pages, each of which creates its
 * widget when called. Installing looks nothing up: every builder works from a copy of `services`
 * and calls it when a page is built, so the page gets the pointers as they stand at that moment.
 * The splash builder also passes on a factory that asks `services` again for each decision it
 * makes. Registration, password reset and e-mail verification share one helper, while login fills
 * its own set, which adds connectivity.
 */
#include "root/splash/sign_in_pages.h"

#include "accounts/email_verification_screen.h"
#include "accounts/local_notification_manager.h"
#include "accounts/login_screen.h"
#include "accounts/registration_screen.h"
#include "accounts/reset_password_screen.h"
#include "root/splash/splash_call_services.h"
#include "root/splash/splash_decision.h"
#include "root/splash/splash_screen.h"
#include "shell/notices/ui_notification_cubit.h"

namespace tandrell::shell {

namespace {

// A null `notices` gives a sender that drops its messages, so a screen can call it without a
// check. The pointer is captured raw, so a cubit that is set must outlive the sender.
std::function<void(const QString&, const QString&)> noticeSender(UiNotificationCubit* notices) {
    return [notices](const QString& type, const QString& message) {
        if (notices != nullptr) {
            notices->notify(type, message);
        }
    };
}

}  // namespace

void installSignInPages(ShellPages& pages, std::function<SignInPageServices()> services) {
    pages.splash = [services]() -> QWidget* {
        const SignInPageServices first = services();
        const auto decision = [services] {
            const SignInPageServices s = services();
            // Without a call cubit the call functions stay empty, which the decision reads as no
            // call.
            SplashServices callSide;
            if (s.callCubit != nullptr) {
                callSide = splashCallServices(*s.callCubit, s.isCallFinished);
            }
            if (accounts::LocalNotificationManager* notifications = s.notifications) {
                callSide.hasChatNotification = [notifications] {
                    return notifications->hasChatNotification();
                };
                callSide.onAppLaunchedFromNotification = [notifications] {
                    return notifications->onAppLaunchedFromNotification();
                };
            }
            callSide.selectConversationById = s.selectConversationById;
            // `auth` and `logger` are dereferenced here and must be set, while the call cubit and
            // the notification manager may be null. The decision needs a shared owner because it
            // calls shared_from_this().
            return std::make_shared<SplashDecision>(*s.auth, *s.logger, std::move(callSide));
        };
        return new SplashScreen(decision, *first.logger, first.callRouting);
    };
    pages.login = [services](bool autoLogin) -> QWidget* {
        const SignInPageServices s = services();
        accounts::LoginScreenServices screen;
        screen.auth = s.auth;
        screen.connectivity = s.connectivity;
        screen.secureStore = s.secureStore;
        screen.logger = s.logger;
        screen.notify = noticeSender(s.notices);
        return new accounts::LoginScreen(std::move(screen), autoLogin);
    };
    const auto accountServices = [services] {
        const SignInPageServices s = services();
        accounts::AccountScreenServices screen;
        screen.auth = s.auth;
        screen.secureStore = s.secureStore;
        screen.logger = s.logger;
        screen.notify = noticeSender(s.notices);
        return screen;
    };
    pages.registration = [accountServices]() -> QWidget* {
        return new accounts::RegistrationScreen(accountServices());
    };
    pages.resetPassword = [accountServices]() -> QWidget* {
        return new accounts::ResetPasswordScreen(accountServices());
    };
    pages.emailVerification = [accountServices]() -> QWidget* {
        return new accounts::EmailVerificationScreen(accountServices());
    };
}

}  // namespace tandrell::shell
