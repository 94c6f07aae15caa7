/*
 * Drives the sign-in page as a user would, with mouse clicks and key presses, inside a real
 * router, notice frame, theme and translation table. The fixture's API server answers the
 * requests, and its secure store holds the remembered sign-in. Each test calls open(), which
 * builds a fresh AuthCubit, router and window, then acts on the current screen and checks the
 * requests sent, the stored values and the router's stack. Several tests also take a picture of
 * the window and pass it to expectForm(), which checks the layout in either reading direction.
 */
#include "auth_screen_checks.h"
#include "screen_checks.h"
#include "screen_test_support.h"
#include "screenshot_support.h"
#include "session_fixture.h"

#include "accounts/auth_desktop_scaffold.h"
#include "accounts/login_screen.h"
#include "accounts/notice_error_notifier.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/translations.h"
#include "shell/notices/wrap_notification.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tandrell::accounts::testkit {
namespace {

using tandrell::testkit::ScriptedFailure;

// The English texts of the sign-in keys, as the translation tables give them.
shell::TranslationTable englishTexts() {
    return {
        {"welcomeBackTitle", "Welcome back"},
        {"loginSubtitle", "Sign in to continue to your support conversations."},
        {"loginHeroTitle", "Support that picks up"},
        {"loginHeroSubtitle", "Chat with our agents, take their calls and share your screen when it helps."},
        {"authFeatureCalls", "Audio calls with support agents"},
        {"authFeatureChat", "Conversations that stay in sync"},
        {"authFeatureSecure", "Remote help only with your consent"},
        {"appName", "TANDRELL"},
        {"email", "E-mail"},
        {"enterYourEmail", "Enter your e-mail"},
        {"emailRequired", "E-mail is required"},
        {"password", "Password"},
        {"enterYourPassword", "Enter your password"},
        {"passwordRequired", "Password is required"},
        {"rememberMe", "Remember me"},
        {"forgotYourPassword", "Forgot your password?"},
        {"resetHere", "Reset here"},
        {"login", "Sign in"},
        {"dontHaveAnAccount", "Don't have an account?"},
        {"signUp", "Sign up"},
        {"noInternetConnection", "No internet connection"},
        {"authIncorrectCredentials", "Incorrect e-mail or password."},
        {"settings", "Settings"}};
}

// Adds the window around the session fixture. The route builder makes the screens, and the tests
// reach the newest one through screen(). A second open() in the same test must be preceded by
// clearing the screens list.
class LoginScreenTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        translations = std::make_shared<shell::Translations>(englishTexts());
    }
    // The view inside the window holds a plain pointer to the router, so the window is destroyed
    // first. Both go before the base class takes down the session they use.
    void TearDown() override {
        window.reset();
        routerObject.reset();
        SessionFixture::TearDown();
    }

    // The signed-out road of the application: a router with the sign-in page and placeholders, inside
    // the notice frame, under a theme and the translations.
    void open(bool autoLogin = false, const shell::AppTheme& theme = shell::lightTheme(),
              QSize size = QSize(1180, 780), Qt::LayoutDirection direction = Qt::LeftToRight) {
        // Set first because the route builder reads it later, when the router view asks for the
        // page. What follows clears away the window and router of an earlier call, so a test may
        // open the page several times.
        nextAutoLogin = autoLogin;
        window.reset();
        routerObject.reset();
        if (cubit) {
            settle();
        }
        notifierAdapter = std::make_unique<NoticeErrorNotifier>(notices);
        // The holder reports to the notice channel, as in the application.
        cubit.reset();
        cubit = std::make_unique<AuthCubit>(logger, repository, *notifierAdapter, options());
        // The hooks go in before the stored tokens are restored, so the restoring already runs
        // with them.
        cubit->installSessionHooks(*hooks);
        run(cubit->restoreSessionTokens());

        platform::ui::RouteTable table;
        // Stands in for the pages that sign-in leads to. The path becomes the object name, so a
        // placeholder can be told from the others in the widget tree.
        const auto placeholder = [](const platform::ui::RouteContext& context) -> QWidget* {
            auto* page = new QWidget;
            page->setObjectName(context.path);
            return page;
        };
        table.addRoute({QStringLiteral("/login"), QString(), QString(), platform::ui::Transition::none,
                        [this](const platform::ui::RouteContext& context) -> QWidget* {
                            // Automatic sign-in can be asked for in two ways: by the test through
                            // open(), or by whoever navigates here through the route's extra map.
                            const bool autoLogin =
                                nextAutoLogin ||
                                context.extra.toMap().value(QStringLiteral("autoLogin")).toBool();
                            auto* screen = new LoginScreen(services(), autoLogin);
                            // Kept as guarded pointers, since the router view owns the page and
                            // may delete it. The entry then reads as null instead of dangling.
                            screens.push_back(screen);
                            return screen;
                        }});
        for (const char* path :
             {"/chats", "/email-verification", "/register", "/reset-password", "/developer-options"}) {
            table.addRoute({QString::fromLatin1(path), QString(), QString(), platform::ui::Transition::none,
                            placeholder});
        }
        routerObject = std::make_unique<platform::ui::Router>(
            std::move(table), std::make_shared<platform::ui::NavigatorKey>(), QStringLiteral("/login"));
        router = routerObject.get();
        auto* view = new platform::ui::RouterView(
            router, nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        window.reset(shell::wrapNotification(view, notices));
        // Theme, translations, direction and size are all set before the window is shown, so the
        // first layout already has them.
        shell::AppColorsContext::install(window.get(), theme);
        shell::Translations::install(window.get(), translations);
        window->setLayoutDirection(direction);
        window->resize(size);
        window->show();
        // Waits for the route builder to run. An entry left from an earlier open() would satisfy
        // this at once, which is why tests that open twice empty the list in between. A failed
        // assertion leaves open() but not the test that called it.
        ASSERT_TRUE(waitUntil([this] { return !screens.empty(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    LoginScreenServices services() {
        LoginScreenServices s;
        s.auth = cubit.get();
        s.connectivity = connectivity.get();
        s.secureStore = secureStore.get();
        s.logger = &logger;
        s.notify = [this](const QString& type, const QString& message) {
            notices.notify(type, message);
        };
        // Cut down to a millisecond, so the automatic sign-in does not hold up the tests.
        s.autoLoginDelay = std::chrono::milliseconds(1);
        return s;
    }

    // Gives the message under a field, or nothing when there is none. isHidden() tells whether the
    // label itself was hidden; isVisible() would also be false when just a parent is not on show.
    static std::optional<QString> errorOf(const shell::AppFormField* field) {
        if (field->errorLabel()->isHidden()) {
            return std::nullopt;
        }
        return field->errorLabel()->text();
    }

    // Null before the first page is built, and also once the newest page has been deleted. Tests
    // that leave the page by signing in must not use it afterwards.
    LoginScreen* screen() const { return screens.empty() ? nullptr : screens.back().data(); }

    // Clears the field first, so the text replaces a remembered one. Key events go the way of real
    // typing and make the line edit report a user's edit, which setText() does not.
    void type(shell::AppFormField* field, const QString& text) {
        field->field()->setFocus();
        field->field()->clear();
        QTest::keyClicks(field->field(), text);
    }

    // Clicks the sign-in button and waits until the sign-in has ended.
    void submit() {
        // The spy is attached before the click because an empty form can end the attempt within
        // the click itself. The count is looked at first for that reason; waiting alone would miss
        // a signal that has already come.
        QSignalSpy finished(screen(), &LoginScreen::loginFinished);
        QTest::mouseClick(screen()->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10'000));
    }

    void waitLoaded(LoginScreen* target) {
        QSignalSpy loaded(target, &LoginScreen::savedCredentialsLoaded);
        if (loaded.isEmpty()) {
            loaded.wait(200);  // already loaded when nothing arrives; no test depends on this wait
        }
    }

    std::vector<QString> paths() const { return stackPaths(*router); }

    // Saves what the window shows and hands the picture to the test that asserts what it shows.
    QImage shoot(const QString& name) {
        // Handles pending layout and paint events, so the picture shows the state the test has
        // just reached.
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save(screenshotPath(name))) << name.toStdString();
        return shot;
    }

    // The sign-in form on the shot: the frame, both fields, the check box before its text, the reset line
    // and the sign-in button under them, the password's eye at the end of its box, the footer's prompt
    // before its link.
    void expectForm(const QImage& shot) {
        using namespace shell::testkit;
        // Positions are compared in window coordinates and in the form's own direction, so the
        // same checks serve left-to-right and right-to-left pictures.
        LoginScreen* form = screen();
        const Qt::LayoutDirection direction = form->layoutDirection();
        expectFrameShown(shot, window.get());
        expectFieldsShown(shot, {form->emailField(), form->passwordField()}, window.get());
        auto* rememberText = form->findChild<QLabel*>(QStringLiteral("RememberMeText"));
        auto* resetLine = form->findChild<QLabel*>(QStringLiteral("ResetLine"));
        EXPECT_TRUE(laidOut(form->rememberBox(), window.get()));
        EXPECT_TRUE(laidOut(rememberText, window.get()));
        EXPECT_TRUE(readsBefore(form->rememberBox(), rememberText, window.get(), direction));
        EXPECT_TRUE(startAligned(shot, resetLine, window.get(), direction));
        EXPECT_TRUE(apart(form->passwordField(), rememberText, window.get()));
        EXPECT_LT(placeIn(resetLine, window.get()).bottom(),
                  placeIn(form->loginButton(), window.get()).top());
        // A disabled button is drawn weaker, so its text is held to the contrast check only while
        // it can be pressed.
        if (form->loginButton()->isEnabled()) {
            EXPECT_TRUE(readable(shot, form->loginButton(), window.get()));
        }
        const QRect box = placeIn(form->passwordField()->field(), window.get());
        const QToolButton* eye = nullptr;
        // Looks for the eye among the tool buttons inside the line edit, skipping those not on
        // show. If none is visible, the assertion below ends the checks before the pointer is
        // used.
        for (const QToolButton* button : form->passwordField()->field()->findChildren<QToolButton*>()) {
            if (button->isVisible()) {
                eye = button;
            }
        }
        ASSERT_NE(eye, nullptr);
        const int eyeCentre = placeIn(eye, window.get()).center().x();
        // Compares two truths rather than two positions. Left to right, the eye must lie right of
        // the box's centre, true on both sides; right to left, it must not, false on both sides.
        EXPECT_EQ(eyeCentre > box.center().x(), direction == Qt::LeftToRight) << "the eye at the box's end";
        EXPECT_TRUE(readsBefore(form->findChild<QLabel*>(QStringLiteral("SignUpPrompt")),
                                form->findChild<QLabel*>(QStringLiteral("SignUpLink")), window.get(),
                                direction));
    }

    // The notice channel is declared before the adapter and the window that use it, so it outlives
    // them when the members are destroyed.
    shell::UiNotificationCubit notices;
    std::unique_ptr<NoticeErrorNotifier> notifierAdapter;
    std::shared_ptr<shell::Translations> translations;
    std::unique_ptr<platform::ui::Router> routerObject;
    std::unique_ptr<QWidget> window;
    std::vector<QPointer<LoginScreen>> screens;
    bool nextAutoLogin = false;
};

// The field checks must stop an empty form before a request is made, and the page must not stay
// busy afterwards.
TEST_F(LoginScreenTest, EmptySubmitShowsTheFieldMessagesAndSendsNothing) {
    open();
    submit();
    EXPECT_EQ(errorOf(screen()->emailField()), QStringLiteral("E-mail is required"));
    EXPECT_EQ(errorOf(screen()->passwordField()), QStringLiteral("Password is required"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
    EXPECT_FALSE(screen()->busy());
    expectForm(shoot(QStringLiteral("login_field_errors")));

    // Only the empty field complains on the next try.
    type(screen()->emailField(), QStringLiteral("ann@example.test"));
    // The e-mail is now filled in, so its message from the first try has to disappear while the
    // password's stays.
    submit();
    EXPECT_FALSE(errorOf(screen()->emailField()));
    EXPECT_TRUE(errorOf(screen()->passwordField()));
}

TEST_F(LoginScreenTest, EnterSignsInTrimmedAndLowerCasedAndRemembersTheChoice) {
    struct Case {
        const char* name;
        bool remember;
        bool verified;
        std::vector<QString> expectedStack;
    };
    const Case cases[] = {
        {"remembered, verified", true, true, {QStringLiteral("/chats")}},
        {"not remembered, unverified",
         false,
         false,
         {QStringLiteral("/login"), QStringLiteral("/email-verification")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An older remembered sign-in is planted so that both outcomes leave a mark: it has to be
        // overwritten when the choice is on and removed when it is off.
        setSecure(secure_keys::kSavedEmail, QStringLiteral("old@example.test"));
        setSecure(secure_keys::kSavedPassword, QStringLiteral("old"));
        // The flag is changed on the server's account, so the sign-in answer decides the
        // destination. A verified user's stack is /chats alone; for an unverified one the
        // verification page is put on top of /login.
        server.store().account(accountId)->isEmailVerified = c.verified;
        open();
        waitLoaded(screen());
        // Clicks just when the loaded choice differs from the wanted one. The box comes up ticked
        // when nothing is stored or "true" is, so the first case needs no click and the second one
        // unticks it.
        if (screen()->rememberMe() != c.remember) {
            QTest::mouseClick(screen()->rememberBox(), Qt::LeftButton);
        }
        type(screen()->emailField(), QStringLiteral("  Ann@Example.TEST "));
        type(screen()->passwordField(), QStringLiteral("Pass word 1"));
        QSignalSpy finished(screen(), &LoginScreen::loginFinished);
        QTest::keyClick(screen()->passwordField()->field(), Qt::Key_Return);
        ASSERT_TRUE(finished.wait(10'000));
        const auto logins = server.requestsTo(QStringLiteral("/login"));
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].json->at("username"), "ann@example.test");
        EXPECT_EQ(logins[0].json->at("password"), "Pass word 1");
        EXPECT_TRUE(cubit->state().isLoggedIn);
        ASSERT_TRUE(waitUntil([&] { return paths() == c.expectedStack; }));
        // Turning the choice off is itself stored, as "false", while the saved e-mail and password
        // are removed.
        EXPECT_EQ(secure(secure_keys::kRememberMe),
                  c.remember ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(secure(secure_keys::kSavedEmail),
                  c.remember ? std::optional<QString>(QStringLiteral("ann@example.test")) : std::nullopt);
        EXPECT_EQ(secure(secure_keys::kSavedPassword),
                  c.remember ? std::optional<QString>(QStringLiteral("Pass word 1")) : std::nullopt);
        // The password must not turn up in the log, whichever way the sign-in was remembered.
        EXPECT_FALSE(anyLineContains("Pass word 1"));
        // Brings the session back to signed out for the next case. The requests are cleared so
        // that the count of one login holds again, and the screens so that open() waits for a new
        // page.
        settle();
        run(cubit->logout(false));
        settle();
        server.clearRequests();
        screens.clear();
    }
}

TEST_F(LoginScreenTest, BusyWhileSigningInThenTheNoticeOfAWrongPassword) {
    open();
    type(screen()->emailField(), QStringLiteral("ann@example.test"));
    type(screen()->passwordField(), QStringLiteral("wrong"));
    // The server keeps its answer back until it is released, which freezes the sign-in midway and
    // makes the busy state observable.
    ScriptedFailure hold;
    hold.hold = true;
    server.script(QStringLiteral("/login"), hold);
    // Both spies are attached before the click. The first tells that the request has reached the
    // server, the second that the page has dealt with the answer.
    QSignalSpy held(&server, &tandrell::testkit::ApiServer::requestHeld);
    QSignalSpy finished(screen(), &LoginScreen::loginFinished);
    QTest::mouseClick(screen()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(held.wait(10'000));
    EXPECT_TRUE(screen()->busy());
    EXPECT_FALSE(screen()->loginButton()->isEnabled());
    EXPECT_TRUE(screen()->loginLoader()->isLoading());
    // Enter while busy starts nothing more.
    QTest::keyClick(screen()->passwordField()->field(), Qt::Key_Return);
    server.releaseHeld(QStringLiteral("/login"));
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_FALSE(screen()->busy());
    EXPECT_TRUE(screen()->loginButton()->isEnabled());
    EXPECT_FALSE(screen()->loginLoader()->isLoading());
    EXPECT_EQ(screen()->findChild<QLabel*>(QStringLiteral("LoginLabel"))->text(), QStringLiteral("Sign in"));
    // Still one request, so the Enter pressed while the page was busy did not start a second
    // sign-in.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/login")).size(), 1u);
    auto* host = platform::ui::FloatingNoticeHost::of(screen());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([host] { return host->showing(); }));
    // The notice shows the text "Invalid credentials" and not the table's own wording for wrong
    // credentials, "Incorrect e-mail or password."
    EXPECT_EQ(host->currentMessage(), QStringLiteral("Invalid credentials"));
    EXPECT_EQ(screen()->passwordField()->field()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(logged("Error logging in: "));
    EXPECT_EQ(paths(), std::vector<QString>{QStringLiteral("/login")});
    const QImage shot = shoot(QStringLiteral("login_notice"));
    expectForm(shot);
    // The notice floats over the page, readable in the error colours.
    const QLabel* message = nullptr;
    // The notice's label is found by its text, as the host gives out the message but not the
    // widget.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == host->currentMessage()) {
            message = label;
        }
    }
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(shell::testkit::laidOut(message, window.get()));
    // Takes the background near the edge of the label's parent, 4 pixels in and 12 down, clear of
    // the letters. The ink colour is then whatever differs from this background.
    const QColor bubble = shell::testkit::colorAt(shot, message->parentWidget(), QPoint(4, 12), window.get());
    EXPECT_TRUE(shell::testkit::near(bubble, shell::lightTheme().colorScheme.error, 12))
        << "the error colour";
    const QColor ink = shell::testkit::inkColor(shot, shell::testkit::placeIn(message, window.get()), bubble);
    // The contrast ratio runs from 1, where both colours are the same, up to 21 for black on
    // white.
    EXPECT_GE(shell::testkit::contrast(ink, bubble), 3.0);
}

TEST_F(LoginScreenTest, OfflineShowsTheNoticeAndSendsNothing) {
    open();
    // The connection is cut once the page is up, and both fields are filled in properly. So it is
    // the missing connection, not the field checks, that keeps the request back.
    reachability->setOnline(false);
    type(screen()->emailField(), QStringLiteral("ann@example.test"));
    type(screen()->passwordField(), QStringLiteral("Pass word 1"));
    submit();
    auto* host = platform::ui::FloatingNoticeHost::of(screen());
    ASSERT_TRUE(waitUntil([host] { return host->showing(); }));
    EXPECT_EQ(host->currentMessage(), QStringLiteral("No internet connection"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
    EXPECT_FALSE(screen()->busy());
    reachability->setOnline(true);
}

TEST_F(LoginScreenTest, FillsFromTheRememberedSignInAndSignsInByItselfWhenAsked) {
    struct Case {
        const char* name;
        std::optional<QString> remember;
        bool saved;
        bool autoLogin;
        bool expectFilled;
        bool expectTicked;
        bool expectSignIn;
    };
    // An absent choice counts as ticked. A stored "false" unticks the box and also keeps the
    // fields empty, although a sign-in is saved. Automatic sign-in needs a saved e-mail and
    // password; in the last case there is none, so the form stays empty and nothing is sent.
    const Case cases[] = {
        {"empty store", std::nullopt, false, false, false, true, false},
        {"remember false", QStringLiteral("false"), true, false, false, false, false},
        {"remember absent, saved", std::nullopt, true, false, true, true, false},
        {"auto sign-in", QStringLiteral("true"), true, true, true, true, true},
        {"auto sign-in without a saved one", QStringLiteral("true"), false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty store, as the sign-in of an earlier case writes these
        // keys itself.
        for (const char* k :
             {secure_keys::kRememberMe, secure_keys::kSavedEmail, secure_keys::kSavedPassword}) {
            run(secureStore->remove(QString::fromLatin1(k)));
        }
        if (c.remember) {
            setSecure(secure_keys::kRememberMe, *c.remember);
        }
        if (c.saved) {
            setSecure(secure_keys::kSavedEmail, QStringLiteral("ann@example.test"));
            setSecure(secure_keys::kSavedPassword, QStringLiteral("Pass word 1"));
        }
        screens.clear();
        open(c.autoLogin);
        LoginScreen* target = screen();
        // After an automatic sign-in /chats has replaced the login page, so its widgets are not
        // touched here. The other cases stay on the page and can look at its fields.
        if (c.expectSignIn) {
            ASSERT_TRUE(
                waitUntil([this] { return paths() == std::vector<QString>{QStringLiteral("/chats")}; }));
            EXPECT_TRUE(cubit->state().isLoggedIn);
            run(cubit->logout(false));
            settle();
        } else {
            waitLoaded(target);
            EXPECT_EQ(target->emailField()->field()->text().isEmpty(), !c.expectFilled);
            EXPECT_EQ(target->passwordField()->field()->text().isEmpty(), !c.expectFilled);
            EXPECT_EQ(target->rememberMe(), c.expectTicked);
            EXPECT_EQ(target->rememberBox()->isChecked(), c.expectTicked);
            EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
        }
        server.clearRequests();
    }
}

TEST_F(LoginScreenTest, ComingBackWithAutoLoginSignsInFromTheRememberedSignIn) {
    setSecure(secure_keys::kSavedEmail, QStringLiteral("ann@example.test"));
    setSecure(secure_keys::kSavedPassword, QStringLiteral("Pass word 1"));
    open();
    waitLoaded(screen());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
    // The page is already open and filled in, without having signed in by itself. Setting the flag
    // on the living page must start the sign-in, without building the page anew.
    screen()->setAutoLogin(true);
    ASSERT_TRUE(waitUntil([this] { return paths() == std::vector<QString>{QStringLiteral("/chats")}; }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/login")).size(), 1u);
}

TEST_F(LoginScreenTest, ARememberedPasswordIsNeverRevealed) {
    setSecure(secure_keys::kSavedEmail, QStringLiteral("ann@example.test"));
    setSecure(secure_keys::kSavedPassword, QStringLiteral("Pass word 1"));
    open();
    waitLoaded(screen());
    ASSERT_EQ(screen()->passwordField()->field()->text(), QStringLiteral("Pass word 1"));
    // The toggle must have no effect on a password that came from the store, so both the page's
    // flag and the echo mode stay as they were.
    screen()->togglePasswordVisibility();
    EXPECT_TRUE(screen()->passwordHidden());
    EXPECT_EQ(screen()->passwordField()->field()->echoMode(), QLineEdit::Password);
    // A password typed here may be shown.
    screen()->passwordField()->field()->clear();
    // Clearing the remembered password and typing another lifts the restriction, and the same
    // toggle now shows the text.
    type(screen()->passwordField(), QStringLiteral("typed"));
    screen()->togglePasswordVisibility();
    EXPECT_FALSE(screen()->passwordHidden());
    EXPECT_EQ(screen()->passwordField()->field()->echoMode(), QLineEdit::Normal);
    const QImage shot = shoot(QStringLiteral("login_light"));
    expectForm(shot);
    // The typed password shows in clear in the field.
    const QRect text =
        shell::testkit::placeIn(screen()->passwordField()->field(), window.get()).adjusted(48, 8, -48, -8);
    // The area is cut by 48 pixels at either side and 8 above and below, to leave out the icons
    // and the border. Its top-left pixel serves as background, so anything of another colour is
    // the text.
    EXPECT_FALSE(shell::testkit::inkBox(shot, text, shot.pixelColor(text.topLeft())).isEmpty());
}

TEST_F(LoginScreenTest, LinksOfTheForm) {
    open();
    const auto click = [this](const char* name) {
        auto* link = screen()->findChild<QLabel*>(QString::fromLatin1(name));
        // The assertion leaves just this lambda, so a missing link is reported here and the checks
        // after the call still run.
        ASSERT_NE(link, nullptr) << name;
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    };
    const bool before = screen()->rememberMe();
    // Clicking the text has to do the same as clicking the box: the page's value and the box's
    // tick change together.
    click("RememberMeText");
    EXPECT_EQ(screen()->rememberMe(), !before);
    EXPECT_EQ(screen()->rememberBox()->isChecked(), !before);
    // Changing the choice alone stores nothing.
    EXPECT_FALSE(secure(secure_keys::kRememberMe));

    struct Case {
        const char* link;
        const char* path;
    };
    for (const Case c : {Case{"ResetLine", "/reset-password"}, Case{"SignUpLink", "/register"}}) {
        SCOPED_TRACE(c.link);
        click(c.link);
        ASSERT_TRUE(waitUntil([&] {
            // The target is put on top of the login page rather than in its place.
            return paths() == std::vector<QString>{QStringLiteral("/login"), QString::fromLatin1(c.path)};
        }));
        // Goes back to the login page, since the next link is clicked there.
        router->pop();
    }
}

TEST_F(LoginScreenTest, TheSettingsDialogOpensFromTheFrame) {
    open();
    auto* frame = screen()->findChild<AuthDesktopScaffold*>();
    ASSERT_NE(frame, nullptr);
    QTest::mouseClick(frame->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return router->stack().back().kind == platform::ui::EntryKind::dialog; }));
    QWidget* form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Assigns and tests in one go. The dialog's entry can be on the router's stack before its
        // form has been built, so the search is repeated until it finds the form.
        return (form = window->findChild<QWidget*>(QString::fromLatin1(shell::SettingsDialog::kFormName)));
    }));
    // The form's own button closes it without a result: nothing else happens.
    QTest::mouseClick(form->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return router->stack().back().kind == platform::ui::EntryKind::page; }));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/login"));

    // The form closes with the developer result: the developer options open after the dialog.
    QTest::mouseClick(frame->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return router->stack().back().kind == platform::ui::EntryKind::dialog; }));
    // Closes the dialog from outside with the result that its form would give for the developer
    // options. The page must react to that result, whereas the plain close above left it on
    // /login.
    router->close(router->stack().back().key,
                  QVariant(QString::fromLatin1(shell::SettingsDialog::kDeveloperOptionsResult)));
    ASSERT_TRUE(waitUntil([this] { return router->currentPath() == QStringLiteral("/developer-options"); }));
}

TEST_F(LoginScreenTest, HeroPanelFromTheWideWidthOn) {
    // The two widths lie on either side of the limit: 920 is the first to show the hero panel and
    // 919 the last without it.
    for (const int width : {920, 919}) {
        SCOPED_TRACE(width);
        screens.clear();
        open(false, shell::lightTheme(), QSize(width, 760));
        auto* frame = screen()->findChild<AuthDesktopScaffold*>();
        // The new size may reach the frame later than the window, so the geometry is read once the
        // width has arrived.
        ASSERT_TRUE(waitUntil([&] { return frame->width() == width; }));
        EXPECT_EQ(frame->isWide(), width >= 920);
        // The settings button sits in the top-right corner of the form area.
        QToolButton* settings = frame->settingsButton();
        EXPECT_TRUE(settings->isVisible());
        // Maps the button's top-right corner into the frame. It must lie 8 pixels from the right
        // edge and from the top, which at a width of 920 means x = 912 and y = 8.
        const QPoint corner = settings->mapTo(frame, QPoint(settings->width(), 0));
        EXPECT_EQ(corner.x(), width - 8)
            << settings->geometry().x() << " " << settings->parentWidget()->width();
        EXPECT_EQ(corner.y(), 8);
        EXPECT_EQ(frame->findChild<QWidget*>(QStringLiteral("AuthHeroPanel"))->isVisible(), width >= 920);
    }
}

TEST_F(LoginScreenTest, DarkNarrowAndRightToLeftScreenshots) {
    open(false, shell::darkTheme());
    expectForm(shoot(QStringLiteral("login_dark")));
    // Narrows the window that is already open, so the form has to lay itself out again without
    // being rebuilt.
    window->resize(760, 780);
    expectForm(shoot(QStringLiteral("login_dark_narrow")));
    // Replaced before open(), which installs whatever table the fixture holds at that moment.
    translations = std::make_shared<shell::Translations>(shell::testkit::arabicTexts());
    screens.clear();
    open(false, shell::lightTheme(), QSize(1180, 780), Qt::RightToLeft);
    // Submitting the empty form brings up the field messages, so the picture covers their place in
    // the right-to-left layout as well.
    submit();
    expectForm(shoot(QStringLiteral("login_light_rtl")));
}

// Texts that no table translates (English in a right-to-left window) still stand at the reading start.
TEST_F(LoginScreenTest, AnUntranslatedFormInARightToLeftWindowReadsFromTheRight) {
    // The table stays English while the window's direction is right to left, so the alignment has
    // to follow the window and not the script of the text.
    open(false, shell::lightTheme(), QSize(1180, 780), Qt::RightToLeft);
    submit();
    expectForm(shoot(QStringLiteral("login_untranslated_rtl")));
}

// A change of language to Arabic turns the window around once the screen is up: everything reads from the
// right then, as if it had been built so.
TEST_F(LoginScreenTest, TurningTheWindowRightToLeftLaysTheFormOutFromTheRight) {
    open();
    submit();
    translations = std::make_shared<shell::Translations>(shell::testkit::arabicTexts());
    // Installed on the living window, after the page and its field messages were made in English.
    // The page has to take up the new texts and the new direction in place.
    shell::Translations::install(window.get(), translations);
    window->setLayoutDirection(Qt::RightToLeft);
    // Lets the events posted by both changes be handled before the picture is taken.
    QApplication::processEvents();
    expectForm(shoot(QStringLiteral("login_turned_rtl")));
}

}  // namespace
}  // namespace tandrell::accounts::testkit
