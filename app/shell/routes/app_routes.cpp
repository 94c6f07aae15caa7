/*
 * Builds the application's route table and the router that runs on it. Screens come from the
 * factories in ShellPages; where one is empty, a placeholder takes its place, so each route can
 * build a page. The lambdas stored in the table copy the factories they need but keep only a
 * pointer to the notice cubit. createRouter ties the table to the process-wide navigator key and
 * starts at the root path.
 */
#include "shell/routes/app_routes.h"

#include "shell/notices/wrap_notification.h"
#include "shell/routes/placeholder_screen.h"

namespace tandrell::shell {

namespace {

using platform::ui::RouteContext;
using platform::ui::RouteDefinition;
using platform::ui::Transition;

std::function<QWidget*()> placeholder(const QString& name) {
    // `name` is captured by value because the factory is called long after the caller's string is
    // gone.
    return [name] {
        return new PlaceholderScreen(name);
    };
}

// A factory that is left empty builds a placeholder instead.
QWidget* built(const std::function<QWidget*()>& factory, const QString& name) {
    // An std::function that holds nothing throws when called, hence the test. Only a missing
    // factory is replaced; a null pointer returned by a factory is passed on.
    return factory ? factory() : new PlaceholderScreen(name);
}

}  // namespace

ShellPages ShellPages::placeholders() {
    ShellPages pages;
    pages.splash = placeholder(QStringLiteral("SplashScreen"));
    pages.resetPassword = placeholder(QStringLiteral("ResetPasswordScreen"));
    pages.login = [](bool autoLogin) {
        auto* page = new PlaceholderScreen(QStringLiteral("LoginScreen"));
        // The flag is kept as a dynamic property, so it can be read from the page without a real
        // login screen.
        page->setProperty("autoLogin", autoLogin);
        return page;
    };
    pages.registration = placeholder(QStringLiteral("RegistrationScreen"));
    pages.emailVerification = placeholder(QStringLiteral("EmailVerificationScreen"));
    pages.desktopLayout = [](QWidget* content) {
        // Hands the content back unchanged, so the signed-in pages get no extra widget around
        // them.
        return content;
    };
    pages.chatsDesktopPane = placeholder(QStringLiteral("ChatsDesktopPane"));
    pages.settings = [](bool useDesktopLayout) {
        auto* page = new PlaceholderScreen(QStringLiteral("SettingsScreen"));
        page->setProperty("useDesktopLayout", useDesktopLayout);
        return page;
    };
    pages.callDesktopView = placeholder(QStringLiteral("CallDesktopView"));
    pages.developerOptions = placeholder(QStringLiteral("DeveloperOptionsScreen"));
    pages.conversation = placeholder(QStringLiteral("ConversationScreen"));
    return pages;
}

// Navigation data is untyped, so the container and the member are both checked by type. A missing
// member comes back as an invalid QVariant, whose type is not Bool, and gives false.
bool autoLoginFromExtra(const QVariant& extra) {
    QVariant member;
    if (extra.typeId() == QMetaType::QVariantMap) {
        member = extra.toMap().value(QStringLiteral("autoLogin"));
    } else if (extra.typeId() == QMetaType::QVariantHash) {
        member = extra.toHash().value(QStringLiteral("autoLogin"));
    } else {
        return false;
    }
    // The type test comes first because toBool() converts: the string "true" or the number 1 would
    // otherwise count as true. With {"autoLogin": "true"} the type is QString and the result is
    // false.
    return member.typeId() == QMetaType::Bool && member.toBool();
}

platform::ui::RouteTable routes(const ShellPages& pages, UiNotificationCubit& notices) {
    platform::ui::RouteTable table;
    // The root frame is built later, when the router needs it, so `notices` must outlive the table
    // and any router made from it.
    UiNotificationCubit* holder = &notices;
    table.setRootFrame([holder](QWidget* content) { return wrapNotification(content, *holder); });
    table.addShell({kSignedOutFrame, QString(), [](QWidget* content) {
                        return content;
                    }});
    // Copied out of `pages`, which is only a reference and may be gone when the lambda runs.
    const auto layout = pages.desktopLayout;
    table.addShell({kSignedInFrame, QString(), [layout](QWidget* content) {
                        QWidget* frame = layout ? layout(content) : nullptr;
                        // Without a layout, or when the layout returns null, the page is shown
                        // bare instead of being lost.
                        return frame != nullptr ? frame : content;
                    }});

    // Adapts a factory without arguments to the builder that a route expects and ignores the
    // context. Factory and name are moved into the returned lambda, so the table depends on
    // nothing in `pages`.
    const auto page = [](std::function<QWidget*()> factory, QString name) {
        return [factory = std::move(factory), name = std::move(name)](const RouteContext&) {
            return built(factory, name);
        };
    };
    table.addRoute({paths::root, QStringLiteral("root"), QString(), Transition::none,
                    page(pages.splash, QStringLiteral("SplashScreen"))});
    table.addRoute({paths::resetPassword, QStringLiteral("Reset Password"), kSignedOutFrame,
                    Transition::slide, page(pages.resetPassword, QStringLiteral("ResetPasswordScreen"))});
    const auto login = pages.login;
    table.addRoute({paths::login, QStringLiteral("Login"), kSignedOutFrame, Transition::slide,
                    [login](const RouteContext& context) -> QWidget* {
                        // Read each time the page is built, from the data passed along with that
                        // navigation. This is why login cannot use the `page` helper.
                        const bool autoLogin = autoLoginFromExtra(context.extra);
                        return login ? login(autoLogin)
                                     : new PlaceholderScreen(QStringLiteral("LoginScreen"));
                    }});
    table.addRoute({paths::registration, QStringLiteral("Register"), kSignedOutFrame, Transition::slide,
                    page(pages.registration, QStringLiteral("RegistrationScreen"))});
    table.addRoute({paths::emailVerification, QString(), kSignedOutFrame, Transition::slide,
                    page(pages.emailVerification, QStringLiteral("EmailVerificationScreen"))});
    table.addRoute({paths::chats, QStringLiteral("chats"), kSignedInFrame, Transition::none,
                    page(pages.chatsDesktopPane, QStringLiteral("ChatsDesktopPane"))});
    const auto settings = pages.settings;
    table.addRoute({paths::settings, QStringLiteral("Settings"), kSignedInFrame, Transition::slide,
                    [settings](const RouteContext&) -> QWidget* {
                        // This table serves the desktop only, so the flag is a constant and does
                        // not come from the context.
                        return settings ? settings(true)
                                        : new PlaceholderScreen(QStringLiteral("SettingsScreen"));
                    }});
    table.addRoute({paths::call, QStringLiteral("call"), kSignedInFrame, Transition::none,
                    page(pages.callDesktopView, QStringLiteral("CallDesktopView"))});
    table.addRoute({paths::developerOptions, QString(), kSignedInFrame, Transition::slide,
                    page(pages.developerOptions, QStringLiteral("DeveloperOptionsScreen"))});
    // The empty frame name places the page directly in the root frame, so it covers the whole
    // window without the desktop layout.
    table.addRoute({paths::conversation, QStringLiteral("conversation"), QString(), Transition::slide,
                    page(pages.conversation, QStringLiteral("ConversationScreen"))});
    return table;
}

const std::shared_ptr<platform::ui::NavigatorKey>& navigatorKey() {
    return platform::ui::NavigatorKey::root();
}

std::unique_ptr<platform::ui::Router> createRouter(const ShellPages& pages, UiNotificationCubit& notices) {
    return std::make_unique<platform::ui::Router>(routes(pages, notices), navigatorKey(), paths::root);
}

}  // namespace tandrell::shell
