/*
 * Runs the signed-out pages in a real, active window against an API double, so that tests can
 * type, click and read the result from the screen. open() wires everything in a fixed order:
 * session holder, router, page view, theme and texts, then the wait for the window. The page
 * factories read the fixture's members only when a page is built, so entrance, like translations,
 * has to be set before open(). The other helpers mostly poll, because navigation, notices and
 * requests finish on later turns of the event loop.
 */
#pragma once

#include "screen_test_support.h"
#include "session_fixture.h"

#include "accounts/email_verification_screen.h"
#include "accounts/login_screen.h"
#include "accounts/notice_error_notifier.h"
#include "accounts/registration_screen.h"
#include "accounts/reset_password_screen.h"
#include "platform/async/spawn.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/i18n/translations.h"
#include "shell/notices/wrap_notification.h"
#include "shell/routes/app_routes.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/app_form_field.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace tandrell::accounts::testkit {

// How the window shows the road.
struct View {
    // Not owned and dereferenced by open(), so it must point to a theme that outlives the window.
    const shell::AppTheme* theme = &shell::lightTheme();
    QSize size = QSize(1180, 780);
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// The signed-out road of the application with its real screens against the API double: the router with
// the sign-in, registration, reset and verification pages, placeholders for the rest, inside the notice
// frame, under a theme and the built-in English texts.
class SignedOutFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        translations = std::make_shared<shell::Translations>(shell::FallbackTranslations::readAsset(
            QString::fromLatin1(shell::FallbackTranslations::kAssetPath)));
    }
    // The window goes first because its pages were given plain pointers to the session holder and
    // its view one to the router. The base class then waits for the holder's token writes, so the
    // holder has to be alive until here.
    void TearDown() override {
        window.reset();
        routerObject.reset();
        SessionFixture::TearDown();
    }

    // A new session holder (signed in when asked) and the road at `path`.
    void open(const QString& path, View view = View(), bool signedIn = false) {
        // A test may call open() again, so the old window and router are taken down in the same
        // order as in TearDown().
        window.reset();
        routerObject.reset();
        if (cubit) {
            settle();
        }
        notifierAdapter = std::make_unique<NoticeErrorNotifier>(notices);
        cubit.reset();
        // Built here instead of through start(), which would hand over the recording notifier;
        // this holder's errors go to the notices that the window shows.
        cubit = std::make_unique<AuthCubit>(logger, repository, *notifierAdapter, options());
        cubit->installSessionHooks(*hooks);
        run(cubit->restoreSessionTokens());
        if (signedIn) {
            ASSERT_TRUE(run(cubit->login(kAccountEmail, kAccountPassword)));
            settle();
            // The sign-in's own requests are forgotten, so a test counts only what the page sends.
            server.clearRequests();
        }
        routerObject = std::make_unique<platform::ui::Router>(
            table(), std::make_shared<platform::ui::NavigatorKey>(), path);
        // The holder was built before this router existed. That works because options() gave it a
        // function that reads this member when it is called.
        router = routerObject.get();
        auto* routes = new platform::ui::RouterView(
            router, nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        window.reset(shell::wrapNotification(routes, notices));
        shell::AppColorsContext::install(window.get(), *view.theme);
        shell::Translations::install(window.get(), translations);
        window->setLayoutDirection(view.direction);
        window->resize(view.size);
        window->show();
        window->activateWindow();
        // Keyboard focus exists only in an active window, so without both waits hasFocus() and
        // QApplication::focusWidget() could fail the tests by timing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }

    platform::ui::RouteTable table() {
        platform::ui::RouteTable routes;
        const auto add = [&routes](const char* path, platform::ui::PageFactory factory) {
            routes.addRoute({QString::fromLatin1(path), QString(), QString(), platform::ui::Transition::none,
                             std::move(factory)});
        };
        // The services are collected when the page is built, so the page gets the session holder
        // that is current then.
        add("/login", [this](const platform::ui::RouteContext& context) -> QWidget* {
            LoginScreenServices s;
            s.auth = cubit.get();
            s.connectivity = connectivity.get();
            s.secureStore = secureStore.get();
            s.logger = &logger;
            s.notify = notify();
            s.autoLoginDelay = std::chrono::milliseconds(1);
            auto* screen = new LoginScreen(s, shell::autoLoginFromExtra(context.extra));
            // One entry per built page, which lets a test see whether the page was kept or built
            // anew; an entry turns null when its page is deleted.
            logins.push_back(screen);
            return screen;
        });
        add("/register", [this](const platform::ui::RouteContext&) -> QWidget* {
            return new RegistrationScreen(services(), nullptr, entrance);
        });
        add("/reset-password", [this](const platform::ui::RouteContext&) -> QWidget* {
            return new ResetPasswordScreen(services());
        });
        add("/email-verification", [this](const platform::ui::RouteContext&) -> QWidget* {
            return new EmailVerificationScreen(services());
        });
        // The tests need these only as places to arrive at, so an empty widget named after its
        // path is enough.
        for (const char* path : {"/chats", "/developer-options"}) {
            add(path, [](const platform::ui::RouteContext& context) -> QWidget* {
                auto* page = new QWidget;
                page->setObjectName(context.path);
                return page;
            });
        }
        return routes;
    }

    std::function<void(const QString&, const QString&)> notify() {
        return [this](const QString& type, const QString& message) {
            notices.notify(type, message);
        };
    }

    AccountScreenServices services() {
        AccountScreenServices s;
        s.auth = cubit.get();
        s.secureStore = secureStore.get();
        s.logger = &logger;
        s.notify = notify();
        return s;
    }

    // Polls until the first page of this type exists and is visible. After a timeout the result is
    // that of the last search: null, or a page that is not visible.
    template <class Screen>
    Screen* screen() const {
        Screen* found = nullptr;
        waitUntil([&] { return (found = window->findChild<Screen*>()) != nullptr && found->isVisible(); });
        return found;
    }

    std::vector<QString> paths() const { return stackPaths(*router); }
    // Compares the whole stack, bottom first: {"/login", "/register"} means that the registration
    // lies above a sign-in page that is still there.
    bool reaches(std::vector<QString> stack) const {
        return waitUntil([&] { return paths() == stack; });
    }

    QString text(const char* key) const { return translations->translate(QString::fromLatin1(key)); }

    // Clicks `button` and waits for `finished` of `screen` (it may have come before the click returned).
    template <class Screen, class Signal>
    static void clickAndWait(Screen* screen, Signal finished, QWidget* button) {
        // Created before the click, so that a signal sent during the click is counted; waiting
        // alone would miss it.
        QSignalSpy spy(screen, finished);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(spy.count() > 0 || spy.wait(10'000));
    }

    // Replaces what the field held. An empty text leaves it cleared, since no key is sent.
    static void type(shell::AppFormField* field, const QString& text) {
        field->field()->setFocus();
        field->field()->clear();
        QTest::keyClicks(field->field(), text);
    }
    static std::optional<QString> errorOf(const shell::AppFormField* field) {
        // isHidden() asks about the label's own state, not whether its window shows, so no value
        // means that the field reports no error.
        if (field->errorLabel()->isHidden()) {
            return std::nullopt;
        }
        return field->errorLabel()->text();
    }

    // The floating message on screen, once one shows.
    std::optional<QString> shownNotice() const {
        // No value comes back when the frame has no host or no message appears before the wait
        // ends.
        auto* host = window->findChild<platform::ui::FloatingNoticeHost*>();
        if (host == nullptr || !waitUntil([host] { return host->showing(); })) {
            return std::nullopt;
        }
        return host->currentMessage();
    }

    // Saves what the window shows and hands the picture to the test that asserts what it shows.
    QImage shoot(const QString& name) {
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
        // returns the picture.
        EXPECT_TRUE(shot.save(screenshotPath(name))) << name.toStdString();
        return shot;
    }

    shell::UiNotificationCubit notices;
    std::unique_ptr<NoticeErrorNotifier> notifierAdapter;
    std::shared_ptr<shell::Translations> translations;
    std::unique_ptr<platform::ui::Router> routerObject;
    std::unique_ptr<QWidget> window;
    std::vector<QPointer<LoginScreen>> logins;
    // Handed to each registration page when it is built; a change counts from the next open().
    std::chrono::milliseconds entrance{0};
};

}  // namespace tandrell::accounts::testkit
