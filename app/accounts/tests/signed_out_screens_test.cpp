/*
 * Drives the registration, password reset and e-mail verification pages with real key presses and
 * clicks, and checks three sides of each: the widgets' state, the requests that reached the API
 * double and the pixels of a screenshot. Each page has a test class with helpers that fill it in,
 * submit it and judge its picture. Submitting waits for the page's own finished signal, which also
 * comes when its field rules stop the form. Where a test needs to look at a busy page, it has the
 * server hold the request, checks, and then releases it.
 */
#include "signed_out_fixture.h"

#include "auth_screen_checks.h"
#include "screen_checks.h"
#include "screenshot_support.h"

#include "platform/ui/circular_spinner.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/onboarding_layout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>

namespace tandrell::accounts::testkit {
namespace {

using shell::testkit::apart;
using shell::testkit::arrowPointsTo;
using shell::testkit::colorAt;
using shell::testkit::contrast;
using shell::testkit::fullHeight;
using shell::testkit::inkBox;
using shell::testkit::inkColor;
using shell::testkit::laidOut;
using shell::testkit::near;
using shell::testkit::placeIn;
using shell::testkit::readsBefore;
using shell::testkit::startAligned;
using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

// The built-in texts with the API double's Arabic ones over them, for the right-to-left pictures.
std::shared_ptr<shell::Translations> arabic() {
    return std::make_shared<shell::Translations>(shell::testkit::arabicTexts());
}

// A loader button while it waits: its spinner turns inside it in place of the label.
void expectBusy(const LoaderButton& button, const QWidget* window) {
    EXPECT_FALSE(button.button->isEnabled());
    auto* spinner = button.button->findChild<platform::ui::CircularSpinner*>();
    // An ASSERT in a helper ends the helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(laidOut(spinner, window));
    EXPECT_TRUE(placeIn(button.button, window).contains(placeIn(spinner, window)));
    EXPECT_FALSE(button.label->isVisible());
}

// The links are labels, so the click is aimed at the centre, where the link's text has to be. A
// missing label is reported with its name.
void clickLink(QWidget* root, const char* name) {
    auto* link = root->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(link, nullptr) << name;
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
}

class RegistrationTest : public SignedOutFixture {
protected:
    RegistrationScreen* fill(const QString& code, const QString& password, const QString& confirmation) {
        // The new variable hides the member function of the same name, so the call needs this->.
        auto* screen = this->screen<RegistrationScreen>();
        type(screen->codeField(), code);
        type(screen->passwordField(), password);
        type(screen->confirmationField(), confirmation);
        return screen;
    }
    // Usable for refused forms too: the page sends registrationFinished even when no request went
    // out.
    void submit(RegistrationScreen* screen) {
        clickAndWait(screen, &RegistrationScreen::registrationFinished, screen->registerButton().button);
    }
};

// All cases run on one page without reopening it, so they also show that old errors go away: the
// second case leaves an error under the password, and the third expects none there.
TEST_F(RegistrationTest, FieldRulesAnswerUnderTheFieldsAndNothingIsSent) {
    struct Case {
        const char* name;
        QString code, password, confirmation;
        std::optional<const char*> codeError, passwordError, confirmationError;
    };
    // Five characters are too short and six are enough. The comparison of the passwords respects
    // case and does not trim, so "secret " differs from "secret". With everything empty the two
    // passwords are equal, which is why the confirmation has no error.
    const Case cases[] = {
        {"all empty", "", "", "", "enterActivationCode", "passwordTooShort", std::nullopt},
        {"five characters", "123456", "abcde", "abcde", std::nullopt, "passwordTooShort", std::nullopt},
        {"other case", "123456", "secret", "Secret", std::nullopt, std::nullopt, "passwordsDoNotMatch"},
        {"trailing space", "123456", "secret", "secret ", std::nullopt, std::nullopt, "passwordsDoNotMatch"},
    };
    open(QStringLiteral("/register"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrationScreen* screen = fill(c.code, c.password, c.confirmation);
        submit(screen);
        // Turns a text key into the message in the installed language; no key stays no value,
        // which is what errorOf() gives for a field without an error.
        const auto expected = [this](std::optional<const char*> key) -> std::optional<QString> {
            return key ? std::optional<QString>(text(*key)) : std::nullopt;
        };
        EXPECT_EQ(errorOf(screen->codeField()), expected(c.codeError));
        EXPECT_EQ(errorOf(screen->passwordField()), expected(c.passwordError));
        EXPECT_EQ(errorOf(screen->confirmationField()), expected(c.confirmationError));
        // The request log is not cleared between the cases, so this covers the earlier ones as
        // well.
        EXPECT_TRUE(server.requestsTo(QStringLiteral("/register")).empty());
        EXPECT_FALSE(screen->busy());
    }
    RegistrationScreen* screen = this->screen<RegistrationScreen>();
    // The last case's mismatch message is still up, so both pictures include an error line. The
    // width picks the file name: 1180 is above 900 and gives the light picture, 760 the narrow
    // one.
    for (const QSize size : {QSize(1180, 780), QSize(760, 900)}) {
        window->resize(size);
        const QImage shot = shoot(size.width() > 900 ? QStringLiteral("register_field_errors_light")
                                                     : QStringLiteral("register_field_errors_narrow"));
        expectFrameShown(shot, window.get());
        expectFieldsShown(shot, {screen->codeField(), screen->passwordField(), screen->confirmationField()},
                          window.get());
        EXPECT_TRUE(apart(screen->confirmationField(), screen->registerButton().button, window.get()));
    }
}

// A new client, start to finish: registration, the sign-in it starts by itself, the e-mailed code, the chats.
TEST_F(RegistrationTest, RegistersSignsInByItselfVerifiesAndReachesTheChats) {
    // Starting at the sign-in matters: the registration is pushed above it, and that lower page is
    // the one that signs in afterwards.
    open(QStringLiteral("/login"));
    LoginScreen* login = screen<LoginScreen>();
    clickLink(login, "SignUpLink");
    ASSERT_TRUE(reaches({QStringLiteral("/login"), QStringLiteral("/register")}));
    RegistrationScreen* screen =
        fill(QStringLiteral("123456"), QStringLiteral("secret 6"), QStringLiteral("secret 6"));
    // Emptied right before the submit, so that the journal begins with what the registration
    // stores.
    secureStore->journal.clear();
    ScriptedFailure hold;
    // A held request gets no answer until releaseHeld(), which keeps the page busy for as long as
    // the checks below take.
    hold.hold = true;
    server.script(QStringLiteral("/register"), hold);
    QSignalSpy held(&server, &tandrell::testkit::ApiServer::requestHeld);
    QTest::mouseClick(screen->registerButton().button, Qt::LeftButton);
    ASSERT_TRUE(held.wait(10'000));
    EXPECT_TRUE(screen->registerButton().loader->isLoading());
    EXPECT_FALSE(screen->registerButton().button->isEnabled());
    shoot(QStringLiteral("register_busy"));
    expectBusy(screen->registerButton(), window.get());
    server.releaseHeld(QStringLiteral("/register"));

    // The page below is kept and signs in with the new account; the e-mail is not verified yet.
    ASSERT_TRUE(reaches({QStringLiteral("/login"), QStringLiteral("/email-verification")}));
    // The page factory adds an entry for each sign-in page it builds, so one entry proves that the
    // first page was reused.
    EXPECT_EQ(logins.size(), 1u);
    EXPECT_EQ(shownNotice(), text("registered"));
    const auto registered = server.requestsTo(QStringLiteral("/register"));
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].json->at("activationCode"), "123456");
    // The form has no e-mail field; the address comes from the server's side and is read from the
    // session state once the sign-in is through.
    const std::string email = cubit->state().clientEmail.value_or("");
    ASSERT_FALSE(email.empty());
    // The sign-in that follows uses the same store for its tokens, so only the first three lines
    // are compared, and in their order: e-mail, password, then the flag.
    const std::vector<std::string> writes(secureStore->journal.begin(), secureStore->journal.begin() + 3);
    EXPECT_EQ(writes, (std::vector<std::string>{"write saved_email=" + email, "write saved_password=secret 6",
                                                "write remember_me=true"}));
    EXPECT_FALSE(anyLineContains("secret 6"));

    auto* verification = this->screen<EmailVerificationScreen>();
    // The page asks for a code by itself when it opens. The code is read from the double only
    // after that request has arrived.
    ASSERT_TRUE(waitUntil(
        [this] { return server.requestsTo(QStringLiteral("/requestVerificationCode")).size() == 1; }));
    const QString code = server.store().verificationCodeText();
    verification->box(0)->setFocus();
    // Typed as a person does: each digit into the box that has the focus.
    for (const QChar digit : code) {
        // The focus is looked up anew for each digit, since every digit but the last moves it to
        // the next box.
        QTest::keyClick(QApplication::focusWidget(), digit.toLatin1());
    }
    EXPECT_EQ(verification->code(), code);
    // -1 stands for no box: the sixth digit takes the focus away.
    EXPECT_EQ(verification->focusedBox(), -1);
    QTest::mouseClick(verification->verifyButton(), Qt::LeftButton);
    // The stack holds the chats alone, so neither the sign-in nor the verification page is left
    // underneath to go back to.
    ASSERT_TRUE(reaches({QStringLiteral("/chats")}));
    EXPECT_TRUE(cubit->state().isEmailVerified);
    // The code is treated like the password: it must not turn up in a log line.
    EXPECT_FALSE(anyLineContains(code.toStdString()));
}

TEST_F(RegistrationTest, AReplyWithoutAnEmailStoresNothingAndStillGoesToTheSignIn) {
    open(QStringLiteral("/register"));
    // The reply is a success that carries an id but no address, so the page has nothing to
    // remember or to sign in with.
    answer(QStringLiteral("/register"), ApiReply::data(Json{{"id", 77}}));
    secureStore->journal.clear();
    submit(fill(QStringLiteral("123456"), QStringLiteral("secret"), QStringLiteral("secret")));
    ASSERT_TRUE(reaches({QStringLiteral("/login")}));
    EXPECT_EQ(shownNotice(), text("registered"));
    // Nothing remembered: the sign-in page below stays empty.
    LoginScreen* login = screen<LoginScreen>();
    EXPECT_TRUE(waitUntil([&] {
        // Reads are allowed, for the sign-in page may look for remembered data; only lines that
        // begin with "write" count.
        return std::none_of(secureStore->journal.begin(), secureStore->journal.end(),
                            [](const std::string& line) { return line.rfind("write", 0) == 0; });
    }));
    EXPECT_TRUE(login->emailField()->field()->text().isEmpty());
    // Without a remembered address the automatic sign-in does not start, although the sign-in page
    // was reached through a registration.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/login")).empty());
}

// Six digits satisfy the field rules, so this code does reach the server, and the refusal comes
// from there.
TEST_F(RegistrationTest, ARefusedCodeKeepsTheFormWithTheServersNotice) {
    open(QStringLiteral("/register"));
    RegistrationScreen* screen =
        fill(QStringLiteral("999999"), QStringLiteral("secret"), QStringLiteral("secret"));
    submit(screen);
    EXPECT_EQ(shownNotice(), QStringLiteral("Invalid activation code"));
    // The stack has not moved, and the checks below show that the typed code is kept and that the
    // form can be sent again.
    EXPECT_EQ(paths(), std::vector<QString>{QStringLiteral("/register")});
    EXPECT_EQ(screen->codeField()->field()->text(), QStringLiteral("999999"));
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(screen->registerButton().button->isEnabled());
    // Nothing below: the back pill goes to the sign-in.
    auto* pill = screen->findChild<QPushButton*>(QStringLiteral("AuthBackPill"));
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill, Qt::LeftButton);
    EXPECT_TRUE(reaches({QStringLiteral("/login")}));
}

TEST_F(RegistrationTest, ScreenshotsInBothThemesAndRightToLeft) {
    // Set before open(), because the page takes the duration when it is built. It gives this page
    // a real entrance to play.
    entrance = std::chrono::milliseconds(600);
    open(QStringLiteral("/register"), View{&shell::darkTheme()});
    RegistrationScreen* screen = this->screen<RegistrationScreen>();
    // The picture has to wait for the end of the entrance; before that the form is not in its
    // final state.
    ASSERT_TRUE(waitUntil([screen] { return screen->entranceProgress() >= 1.0; }));
    const auto expectForm = [this](const QImage& shot) {
        // Looked up on each call, since the same check serves the page of the first open() and the
        // new one of the second.
        RegistrationScreen* shown = this->screen<RegistrationScreen>();
        expectFrameShown(shot, window.get());
        expectFieldsShown(shot, {shown->codeField(), shown->passwordField(), shown->confirmationField()},
                          window.get());
        expectButtonShown(shot, shown->registerButton(), window.get());
    };
    expectForm(shoot(QStringLiteral("register_dark")));
    window->resize(760, 900);
    expectForm(shoot(QStringLiteral("register_dark_narrow")));
    entrance = std::chrono::milliseconds(0);
    // open() installs whatever translations holds at that moment, so the Arabic texts must be in
    // place before it.
    translations = arabic();
    open(QStringLiteral("/register"), View{&shell::lightTheme(), QSize(1180, 780), Qt::RightToLeft});
    RegistrationScreen* rightToLeft = this->screen<RegistrationScreen>();
    const QImage shot = shoot(QStringLiteral("register_arabic"));
    expectForm(shot);
    // The sign-in prompt and its link read in Arabic order: the prompt first, on the right.
    auto* prompt = rightToLeft->findChild<QLabel*>(QStringLiteral("SignInPrompt"));
    auto* link = rightToLeft->findChild<QLabel*>(QStringLiteral("SignInLink"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(readsBefore(prompt, link, window.get(), Qt::RightToLeft));
}

class ResetPasswordTest : public SignedOutFixture {
protected:
    // Waits for the visible page, so calling it without using the result is a way to wait before a
    // screenshot.
    ResetPasswordScreen* reset() { return screen<ResetPasswordScreen>(); }
    // stepFinished comes for a step that was refused as well as for one that moved on, so callers
    // check currentStep() afterwards.
    void submit(ResetPasswordScreen* screen) {
        clickAndWait(screen, &ResetPasswordScreen::stepFinished, screen->continueButton().button);
    }
    // The frame, the two step headers (badge before title, the current and done ones in the accent colour,
    // the one ahead greyed) and the open step's fields with the buttons under them.
    void expectSteps(const QImage& shot) {
        ResetPasswordScreen* screen = reset();
        expectFrameShown(shot, window.get());
        const Qt::LayoutDirection direction = screen->layoutDirection();
        const ScreenColors colors = screenColors(screen);
        for (int index = 0; index < 2; ++index) {
            SCOPED_TRACE(index);
            auto* badge = screen->findChild<QLabel*>(QStringLiteral("StepBadge%1").arg(index));
            auto* title = screen->findChild<QLabel*>(QStringLiteral("StepTitle%1").arg(index));
            ASSERT_NE(badge, nullptr);
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(laidOut(badge, window.get()));
            EXPECT_TRUE(fullHeight(title, window.get()));
            EXPECT_TRUE(readsBefore(badge, title, window.get(), direction));
            EXPECT_TRUE(startAligned(shot, title, window.get(), direction));
            // Three pixels below the top edge, in the middle: inside the badge's fill but above
            // its text, which would give the wrong colour.
            const QColor fill = colorAt(shot, badge, QPoint(badge->width() / 2, 3), window.get());
            // On step 0 the first badge has the accent colour and the second is greyed; on step 1
            // both have the accent colour. The grey is laid over the surface colour first, as the
            // pixel on screen shows the mix of the two.
            const QColor expected = index <= screen->currentStep()
                                        ? colors.accent
                                        : shell::testkit::over(colors.inactiveItem, colors.surface);
            EXPECT_TRUE(near(fill, expected, 12));
        }
        // The lowest part of the open step: the hint on the first step, the confirmation field on
        // the second. The checks on indent and button place below use it for both steps.
        const QWidget* last = nullptr;
        if (screen->currentStep() == 0) {
            expectFieldsShown(shot, {screen->emailField()}, window.get());
            auto* hint = screen->findChild<QLabel*>(QStringLiteral("ResetHint"));
            EXPECT_TRUE(fullHeight(hint, window.get()));
            EXPECT_TRUE(apart(screen->emailField(), hint, window.get()));
            EXPECT_TRUE(startAligned(shot, hint, window.get(), direction));
            last = hint;
        } else {
            expectFieldsShown(shot,
                              {screen->codeField(), screen->newPasswordField(), screen->confirmationField()},
                              window.get());
            EXPECT_TRUE(laidOut(screen->backButton(), window.get()));
            EXPECT_TRUE(
                readsBefore(screen->continueButton().button, screen->backButton(), window.get(), direction));
            last = screen->confirmationField();
        }
        expectButtonShown(shot, screen->continueButton(), window.get());
        // The open step's fields and buttons stand under its title, indented past the badges at the start.
        const QRect badge = placeIn(screen->findChild<QLabel*>(QStringLiteral("StepBadge0")), window.get());
        for (const QWidget* part : {static_cast<const QWidget*>(last),
                                    static_cast<const QWidget*>(screen->continueButton().button)}) {
            const QRect place = placeIn(part, window.get());
            // Measured from the side where reading starts. With a badge starting at 100 and a
            // field at 140, left to right, the indent is 40; right to left, the right edges are
            // compared instead.
            const int indent =
                direction == Qt::RightToLeft ? badge.right() - place.right() : place.left() - badge.left();
            EXPECT_GE(indent, 30) << part->objectName().toStdString();
        }
        EXPECT_LT(placeIn(last, window.get()).bottom(),
                  placeIn(screen->continueButton().button, window.get()).top());
    }
};

TEST_F(ResetPasswordTest, TheEmailRuleMatchesFromTheStartOnly) {
    struct Case {
        const char* email;
        std::optional<const char*> error;
    };
    const Case cases[] = {
        {"a@b.c", std::nullopt},     {"a@b.c and more", std::nullopt},
        {"a@b", "enterAValidEmail"}, {"@b.c", "enterAValidEmail"},
        {"", "emailRequired"},
    };
    open(QStringLiteral("/reset-password"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        ResetPasswordScreen* screen = reset();
        type(screen->emailField(), QString::fromUtf8(c.email));
        submit(screen);
        // The accepted addresses lead to the second step although the test adds no account for
        // them, so the page does not reveal whether an address is known.
        if (c.error) {
            EXPECT_EQ(errorOf(screen->emailField()), text(*c.error));
            EXPECT_TRUE(server.requestsTo(QStringLiteral("/requestPasswordReset")).empty());
            EXPECT_EQ(screen->currentStep(), 0);
        } else {
            EXPECT_FALSE(errorOf(screen->emailField()));
            EXPECT_EQ(screen->currentStep(), 1);
            // Goes back to the first step, where the next case expects to find the e-mail field.
            screen->handleStepCancel();
        }
        // The accepted addresses come first and do send a request; without this the later cases
        // would find it and fail their check for an empty log.
        server.clearRequests();
    }
    // Leaves an error on the first step, so that its layout is checked with the message in place.
    type(reset()->emailField(), QStringLiteral("a@b"));
    submit(reset());
    expectSteps(shoot(QStringLiteral("reset_field_errors_light")));
}

TEST_F(ResetPasswordTest, SecondStepRules) {
    struct Case {
        const char* name;
        QString code, password, confirmation;
        std::optional<const char*> codeError, passwordError, confirmationError;
    };
    // Unlike the registration, an empty password has its own message here instead of the one for a
    // short password. The empty confirmation equals the empty password and gets no error.
    const Case cases[] = {
        {"empty", "", "", "", "verificationCodeRequired", "passwordRequired", std::nullopt},
        {"five characters", "654321", "abcde", "abcde", std::nullopt, "passwordTooShort", std::nullopt},
        {"mismatch", "654321", "abcdef", "abcdeg", std::nullopt, std::nullopt, "passwordsDoNotMatch"},
    };
    open(QStringLiteral("/reset-password"));
    ResetPasswordScreen* screen = reset();
    // The second step can be reached only through an accepted first one, so the account's address
    // is sent before the cases begin.
    type(screen->emailField(), QString::fromLatin1(kAccountEmail));
    submit(screen);
    ASSERT_EQ(screen->currentStep(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(screen->codeField(), c.code);
        type(screen->newPasswordField(), c.password);
        type(screen->confirmationField(), c.confirmation);
        submit(screen);
        const auto expected = [this](std::optional<const char*> key) -> std::optional<QString> {
            return key ? std::optional<QString>(text(*key)) : std::nullopt;
        };
        EXPECT_EQ(errorOf(screen->codeField()), expected(c.codeError));
        EXPECT_EQ(errorOf(screen->newPasswordField()), expected(c.passwordError));
        EXPECT_EQ(errorOf(screen->confirmationField()), expected(c.confirmationError));
        // No case may reach the server; the log is kept through the loop, so a request from an
        // earlier case would show here too.
        EXPECT_TRUE(server.requestsTo(QStringLiteral("/resetPassword")).empty());
    }
    // The mismatch message stands under its box, the buttons under it.
    expectSteps(shoot(QStringLiteral("reset_step_two_errors")));
    // The same errors again in a smaller window, where the longer column still has to keep the
    // message, the fields and the buttons in order.
    window->resize(760, 900);
    expectSteps(shoot(QStringLiteral("reset_step_two_errors_narrow")));
}

TEST_F(ResetPasswordTest, EnterFinishesInTheEmailAndConfirmationAndMovesOnInTheOthers) {
    open(QStringLiteral("/reset-password"));
    ResetPasswordScreen* screen = reset();
    // A capital letter and a trailing space, so that trimming or lower-casing on the way to the
    // server would be noticed.
    type(screen->emailField(), QStringLiteral("Ann@Example.test "));
    QSignalSpy finished(screen, &ResetPasswordScreen::stepFinished);
    QTest::keyClick(screen->emailField()->field(), Qt::Key_Return);
    ASSERT_TRUE(finished.wait(10'000));
    ASSERT_EQ(screen->currentStep(), 1);
    // The e-mail travels as typed.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/requestPasswordReset"))[0].json->at("email"),
              "Ann@Example.test ");

    screen->codeField()->field()->setFocus();
    // In the code and new password fields Enter only moves the focus. The count of finished steps
    // stays at 1, which shows that nothing was submitted on the way.
    QTest::keyClick(screen->codeField()->field(), Qt::Key_Return);
    EXPECT_TRUE(screen->newPasswordField()->field()->hasFocus());
    QTest::keyClick(screen->newPasswordField()->field(), Qt::Key_Return);
    EXPECT_TRUE(screen->confirmationField()->field()->hasFocus());
    EXPECT_EQ(finished.count(), 1);
    QTest::keyClick(screen->confirmationField()->field(), Qt::Key_Return);
    // The field rules may answer during the key press or later, so the count is looked at before
    // waiting.
    ASSERT_TRUE(finished.count() == 2 || finished.wait(10'000));
    // The code was left empty, so an error under it proves that Enter in the last field did run
    // the step.
    EXPECT_TRUE(errorOf(screen->codeField()));
}

TEST_F(ResetPasswordTest, TwoStepsWithOneRequestPerPressAndARefusalThatKeepsTheStep) {
    open(QStringLiteral("/login"));
    clickLink(screen<LoginScreen>(), "ResetLine");
    ASSERT_TRUE(reaches({QStringLiteral("/login"), QStringLiteral("/reset-password")}));
    ResetPasswordScreen* screen = reset();
    type(screen->emailField(), QString::fromLatin1(kAccountEmail));
    ScriptedFailure hold;
    hold.hold = true;
    server.script(QStringLiteral("/requestPasswordReset"), hold);
    QSignalSpy held(&server, &tandrell::testkit::ApiServer::requestHeld);
    QTest::mouseClick(screen->continueButton().button, Qt::LeftButton);
    ASSERT_TRUE(held.wait(10'000));
    // A second press (and Enter) while busy sends nothing.
    platform::async::spawn(screen->handleStepContinue(), "second press");
    QTest::keyClick(screen->emailField()->field(), Qt::Key_Return);
    EXPECT_FALSE(screen->emailField()->field()->isEnabled());
    EXPECT_TRUE(screen->continueButton().loader->isLoading());
    expectBusy(screen->continueButton(), window.get());
    shoot(QStringLiteral("reset_busy"));
    // Created after the second press, so the signal it waits for is the end of the held request.
    QSignalSpy finished(screen, &ResetPasswordScreen::stepFinished);
    server.releaseHeld(QStringLiteral("/requestPasswordReset"));
    ASSERT_TRUE(finished.wait(10'000));
    // Still one request after the click, the direct call and the Enter key.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/requestPasswordReset")).size(), 1u);
    ASSERT_EQ(screen->currentStep(), 1);

    // Back shows the e-mail unchanged; continuing requests a new code.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    EXPECT_EQ(screen->currentStep(), 0);
    EXPECT_EQ(screen->emailField()->field()->text(), QString::fromLatin1(kAccountEmail));
    // The earlier answer is not reused: going back and continuing brings the count from 1 to 2.
    submit(screen);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/requestPasswordReset")).size(), 2u);

    // A code the server refuses, together with a password that passes the field rules, so the
    // refusal can only come from the server.
    type(screen->codeField(), QStringLiteral("000000"));
    type(screen->newPasswordField(), QStringLiteral("fresh one"));
    type(screen->confirmationField(), QStringLiteral("fresh one"));
    submit(screen);
    EXPECT_EQ(shownNotice(), QStringLiteral("Invalid reset code"));
    EXPECT_EQ(screen->currentStep(), 1);
    EXPECT_EQ(screen->codeField()->field()->text(), QStringLiteral("000000"));
    EXPECT_FALSE(screen->busy());

    // Only the code is typed again. The refused attempt kept both passwords, and the second
    // request below still carries "fresh one".
    type(screen->codeField(), server.store().passwordResetCode);
    submit(screen);
    // Both the reset page and the lower sign-in were on the stack; now the sign-in is the only
    // entry.
    ASSERT_TRUE(reaches({QStringLiteral("/login")}));
    const auto resets = server.requestsTo(QStringLiteral("/resetPassword"));
    // One refused and one accepted attempt, so index 1 is the accepted one.
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[1].json->at("email"), kAccountEmail);
    EXPECT_EQ(resets[1].json->at("newPassword"), "fresh one");
    // Checks the double's own account, not just the request, so the change is known to have taken
    // effect.
    EXPECT_EQ(server.store().account(accountId)->password, QStringLiteral("fresh one"));
    EXPECT_FALSE(anyLineContains("fresh one"));
}

TEST_F(ResetPasswordTest, ScreenshotsDarkAndRightToLeft) {
    open(QStringLiteral("/reset-password"), View{&shell::darkTheme()});
    // Called for its wait alone: the page has to be visible before the picture is taken.
    reset();
    expectSteps(shoot(QStringLiteral("reset_dark")));
    window->resize(760, 900);
    expectSteps(shoot(QStringLiteral("reset_dark_narrow")));
    translations = arabic();
    open(QStringLiteral("/reset-password"), View{&shell::lightTheme(), QSize(1180, 780), Qt::RightToLeft});
    reset();
    expectSteps(shoot(QStringLiteral("reset_rtl")));
    // The page is looked up again because the second open() replaced the first window and
    // everything in it.
    type(reset()->emailField(), QString::fromLatin1(kAccountEmail));
    submit(reset());
    ASSERT_EQ(reset()->currentStep(), 1);
    expectSteps(shoot(QStringLiteral("reset_step_two_rtl")));
}

class EmailVerificationTest : public SignedOutFixture {
protected:
    EmailVerificationScreen* verification() { return screen<EmailVerificationScreen>(); }
    void openSignedIn(View view = View()) {
        // Changed before the sign-in, so that the session learns from the server that the address
        // is not verified yet.
        server.store().account(accountId)->isEmailVerified = false;
        open(QStringLiteral("/email-verification"), view, true);
        verification();
        // The page sends this request by itself on opening. Waiting for it gives the tests a known
        // start: one request for a code, before any resend.
        ASSERT_TRUE(waitUntil(
            [this] { return server.requestsTo(QStringLiteral("/requestVerificationCode")).size() == 1; }));
    }
    // Writes the boxes as one string with "_" for an empty one, so "12____" means two digits at
    // the start and four empty boxes.
    QString boxes(EmailVerificationScreen* screen) {
        QString shown;
        for (int index = 0; index < EmailVerificationScreen::kDigits; ++index) {
            shown += screen->box(index)->text().isEmpty() ? QStringLiteral("_") : screen->box(index)->text();
        }
        return shown;
    }
    // The reverse of boxes(). The string needs one character for each box, since every position is
    // read.
    void setBoxes(EmailVerificationScreen* screen, const QString& digits) {
        for (int index = 0; index < EmailVerificationScreen::kDigits; ++index) {
            const QChar c = digits.at(index);
            screen->box(index)->setText(c == QLatin1Char('_') ? QString() : QString(c));
        }
    }
    // What the screen shows: the title in the header (unless collapsed) at the reading start, the prompt at
    // the start of the panel, six boxes of equal size left to right in every language with their digits in
    // them, the verify button readable under them and the resend line under it.
    void expectShown(const QImage& shot) {
        EmailVerificationScreen* screen = verification();
        const Qt::LayoutDirection direction = screen->layoutDirection();
        const shell::AppColorsExtension& colors = shell::AppColorsContext::theme(screen).colors;
        auto* title = screen->findChild<QLabel*>(QStringLiteral("VerifyTitle"));
        ASSERT_NE(title, nullptr);
        // The title belongs to the open header only, so its place, colour and contrast are checked
        // just while it is visible.
        EXPECT_EQ(title->isVisible(), !screen->frame()->collapsed());
        if (title->isVisible()) {
            EXPECT_TRUE(fullHeight(title, window.get()));
            EXPECT_TRUE(startAligned(shot, title, window.get(), direction));
            // A point in the label's corner, clear of the letters, shows the background that the
            // contrast below is measured against.
            EXPECT_TRUE(near(colorAt(shot, title, QPoint(2, 2), window.get()), colors.headerBackground));
            EXPECT_GE(contrast(inkColor(shot, placeIn(title, window.get()), colors.headerBackground),
                               colors.headerBackground),
                      4.5);
        }
        auto* prompt = screen->findChild<QLabel*>(QStringLiteral("VerificationPrompt"));
        EXPECT_TRUE(fullHeight(prompt, window.get()));
        EXPECT_TRUE(startAligned(shot, prompt, window.get(), direction));
        EXPECT_TRUE(near(colorAt(shot, prompt, QPoint(0, 0), window.get()), colors.panel));
        EXPECT_GE(contrast(inkColor(shot, placeIn(prompt, window.get()), colors.panel), colors.panel), 4.5);
        for (int index = 0; index < EmailVerificationScreen::kDigits; ++index) {
            SCOPED_TRACE(index);
            QLineEdit* box = screen->box(index);
            EXPECT_TRUE(laidOut(box, window.get()));
            EXPECT_EQ(box->size(), screen->box(0)->size());
            EXPECT_TRUE(apart(prompt, box, window.get()));
            if (index > 0) {
                // Compares plain window positions and not the reading direction, because the boxes
                // run left to right under Arabic texts too.
                EXPECT_LT(placeIn(screen->box(index - 1), window.get()).right(),
                          placeIn(box, window.get()).left());
            }
            // A digit is drawn inside its box; an empty box without focus shows none.
            const QRect inside = placeIn(box, window.get()).adjusted(6, 6, -6, -6);
            const QRect ink = inkBox(shot, inside, shot.pixelColor(inside.topLeft()));
            // A box shows ink when it holds a digit or has the focus, as the text cursor is drawn
            // even in an empty one. With "123___" and no focus, the first three boxes have ink and
            // the rest have none.
            EXPECT_EQ(!ink.isEmpty(), !box->text().isEmpty() || box->hasFocus()) << box->text().toStdString();
        }
        EXPECT_TRUE(shell::testkit::readable(shot, screen->verifyButton(), window.get()));
        EXPECT_LT(placeIn(screen->box(0), window.get()).bottom(),
                  placeIn(screen->verifyButton(), window.get()).top());
    }
    // Clicks into box `index` as a person does and lets the screen take the click.
    void clickBox(EmailVerificationScreen* screen, int index) {
        QTest::mouseClick(screen->box(index), Qt::LeftButton, {}, screen->box(index)->rect().center());
        QApplication::processEvents();
    }
};

TEST_F(EmailVerificationTest, PasteTypingAndBackspaceRules) {
    struct Case {
        const char* name;
        QString before;
        int box;
        std::function<void(QLineEdit*)> act;
        QString after;
        int focused;
    };
    // Builds an action that pastes through the real clipboard, so the text passes the same way as
    // a user's paste. The text is kept as a plain pointer, which is fine for the string literals
    // used below.
    const auto paste = [](const char* text) {
        return [text](QLineEdit* box) {
            QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
            box->paste();
        };
    };
    const auto keys = [](const char* text) {
        return [text](QLineEdit* box) {
            QTest::keyClicks(box, QString::fromUtf8(text));
        };
    };
    const auto backspace = [](QLineEdit* box) {
        QTest::keyClick(box, Qt::Key_Backspace);
    };
    // Pasting drops what is not a digit: "12-3 456" fills all six boxes. Eight digits from the
    // third box on have room for four, so 9876 stays and 5432 is lost. A short paste clears the
    // other boxes: "123" into the second box removes the 9 in the last and moves the focus to the
    // fifth. Backspace in an empty box clears the one before it; in a filled box it clears that
    // box and steps back.
    const Case cases[] = {
        {"six digits with a dash and a space", "______", 0, paste("12-3 456"), "123456", -1},
        {"eight digits into the third box", "______", 2, paste("98765432"), "__9876", -1},
        {"three digits into the second box", "_____9", 1, paste("123"), "_123__", 4},
        {"one digit moves on", "______", 0, keys("7"), "7_____", 1},
        {"the last digit removes the focus", "12345_", 5, keys("6"), "123456", -1},
        {"a second digit into a filled box", "1_____", 0, keys("2"), "12____", 2},
        {"letters are not entered", "______", 0, keys("a"), "______", 0},
        {"backspace in an empty fourth box", "123___", 3, backspace, "12____", 2},
        {"backspace in the empty first box", "______", 0, backspace, "______", 0},
        {"backspace in a filled box", "1234__", 3, backspace, "123___", 2},
    };
    openSignedIn();
    EmailVerificationScreen* screen = verification();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBoxes(screen, c.before);
        QLineEdit* box = screen->box(c.box);
        box->setFocus();
        // Puts the cursor behind the digit and drops a selection. With the digit selected, the
        // next key would replace it, and the case of a second digit in a filled box would not be
        // tested.
        box->end(false);
        c.act(box);
        // Lets focus changes that the page has put off happen before the boxes and the focus are
        // read.
        QApplication::processEvents();
        EXPECT_EQ(boxes(screen), c.after);
        EXPECT_EQ(screen->focusedBox(), c.focused);
    }
}

TEST_F(EmailVerificationTest, TheCodeTravelsAsANumberAndOnlyWhenComplete) {
    openSignedIn();
    EmailVerificationScreen* screen = verification();
    // Five digits: one short, so the page answers with its own notice and sends nothing.
    setBoxes(screen, QStringLiteral("01234_"));
    QSignalSpy submitted(screen, &EmailVerificationScreen::codeSubmitted);
    QTest::mouseClick(screen->verifyButton(), Qt::LeftButton);
    ASSERT_TRUE(submitted.count() > 0 || submitted.wait(10'000));
    EXPECT_EQ(shownNotice(), text("verificationCodeEnterAllDigits"));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/verifyCode")).empty());

    // A refused code keeps the digits.
    setBoxes(screen, QStringLiteral("012345"));
    QTest::mouseClick(screen->verifyButton(), Qt::LeftButton);
    ASSERT_TRUE(submitted.wait(10'000));
    const auto sent = server.requestsTo(QStringLiteral("/verifyCode"));
    ASSERT_EQ(sent.size(), 1u);
    // The code is sent as a JSON number, so the leading zero is gone: 012345 travels as 12345.
    EXPECT_EQ(sent[0].json->at("code"), 12345);
    EXPECT_EQ(boxes(screen), QStringLiteral("012345"));
    EXPECT_FALSE(cubit->state().isEmailVerified);
    EXPECT_EQ(paths(), std::vector<QString>{QStringLiteral("/email-verification")});
    EXPECT_FALSE(screen->submitting());

    // The double's code fills six boxes but travels as 48213, so it too begins with a zero, and
    // the server must accept it without one.
    setBoxes(screen, server.store().verificationCodeText());
    QTest::mouseClick(screen->verifyButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches({QStringLiteral("/chats")}));
    // The refused attempt is still in the log, so the accepted request is the last one.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/verifyCode")).back().json->at("code"), 48213);
    EXPECT_TRUE(cubit->state().isEmailVerified);
}

TEST_F(EmailVerificationTest, AResendWhileOneRunsIsIgnored) {
    openSignedIn();
    EmailVerificationScreen* screen = verification();
    // Scripted after the page's own first request has been answered, so the hold catches the
    // resend.
    ScriptedFailure hold;
    hold.hold = true;
    server.script(QStringLiteral("/requestVerificationCode"), hold);
    QSignalSpy held(&server, &tandrell::testkit::ApiServer::requestHeld);
    clickLink(screen, "ResendLink");
    ASSERT_TRUE(held.wait(10'000));
    EXPECT_TRUE(screen->resending());
    auto* sending = screen->findChild<QLabel*>(QStringLiteral("SendingText"));
    EXPECT_TRUE(sending->isVisible());
    EXPECT_EQ(sending->text(), QStringLiteral("Sending..."));
    EXPECT_EQ(screen->findChild<platform::ui::CircularSpinner*>(QStringLiteral("SendingSpinner"))->size(),
              QSize(16, 16));
    // The link is hidden while a resend runs, so a second tap can only be imitated by calling the
    // page's function.
    platform::async::spawn(screen->resend(), "second tap");
    QApplication::processEvents();
    const QImage shot = shoot(QStringLiteral("verification_resending"));
    expectShown(shot);
    auto* spinner = screen->findChild<platform::ui::CircularSpinner*>(QStringLiteral("SendingSpinner"));
    EXPECT_TRUE(laidOut(spinner, window.get()));
    EXPECT_TRUE(laidOut(sending, window.get()));
    EXPECT_TRUE(readsBefore(spinner, sending, window.get(), Qt::LeftToRight));
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("ResendLink"))->isVisible());
    // Watched from here on, after the ignored second call, so that it reports the end of the held
    // resend.
    QSignalSpy finished(screen, &EmailVerificationScreen::resendFinished);
    server.releaseHeld(QStringLiteral("/requestVerificationCode"));
    ASSERT_TRUE(finished.wait(10'000));
    // One request from opening the page and one from the click; a third would mean that the second
    // call was let through.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/requestVerificationCode")).size(), 2u);
    EXPECT_FALSE(screen->resending());
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("ResendLink"))->isVisible());
}

TEST_F(EmailVerificationTest, TheHeaderCollapsesWhileABoxHasFocus) {
    openSignedIn();
    EmailVerificationScreen* screen = verification();
    const auto* prompt = screen->findChild<QLabel*>(QStringLiteral("VerificationPrompt"));
    EXPECT_TRUE(prompt->text().contains(QString::fromLatin1(kAccountEmail)));
    // Opening the page gives no box the focus, so the first picture shows the full header.
    EXPECT_FALSE(screen->frame()->collapsed());
    expectShown(shoot(QStringLiteral("verification_expanded_light")));
    screen->box(2)->setFocus();
    // The collapse follows the focus change with some delay, so it is waited for and not read at
    // once.
    ASSERT_TRUE(waitUntil([screen] { return screen->frame()->collapsed(); }));
    EXPECT_TRUE(screen->boxFocused());
    expectShown(shoot(QStringLiteral("verification_collapsed_light")));
    // The verify button is outside the boxes; moving the focus there is enough to open the header
    // again.
    screen->verifyButton()->setFocus();
    EXPECT_TRUE(waitUntil([screen] { return !screen->frame()->collapsed(); }));
}

TEST_F(EmailVerificationTest, ScreenshotsDarkNarrowAndArabic) {
    openSignedIn(View{&shell::darkTheme()});
    EmailVerificationScreen* screen = verification();
    // Filled and empty boxes side by side, so that the ink check in expectShown() is used both
    // ways in one picture.
    setBoxes(screen, QStringLiteral("048___"));
    expectShown(shoot(QStringLiteral("verification_dark")));
    window->resize(600, 800);
    // The fourth box is empty, so this picture also covers a box whose only ink is the text
    // cursor.
    screen->box(3)->setFocus();
    ASSERT_TRUE(waitUntil([screen] { return screen->frame()->collapsed(); }));
    expectShown(shoot(QStringLiteral("verification_dark_narrow_collapsed")));
    // Exchanged before the page is opened again, as the window takes its texts in open().
    translations = arabic();
    server.clearRequests();
    openSignedIn(View{&shell::lightTheme(), QSize(1180, 780), Qt::RightToLeft});
    setBoxes(verification(), QStringLiteral("123___"));
    const QImage shot = shoot(QStringLiteral("verification_arabic"));
    // The code still reads left to right; the texts read from the right.
    expectShown(shot);
    auto* notReceived = verification()->findChild<QLabel*>(QStringLiteral("CodeNotReceived"));
    auto* resend = verification()->findChild<QLabel*>(QStringLiteral("ResendLink"));
    EXPECT_TRUE(readsBefore(notReceived, resend, window.get(), Qt::RightToLeft));
}

// Unlike the rule for a cursor placed behind a digit, a click readies the box for replacing: 9 in
// the third box turns 123456 into 129456 and moves the focus to the fourth.
TEST_F(EmailVerificationTest, ADigitTypedIntoAFilledBoxReplacesItAndBackspaceClearsBackToTheFirst) {
    openSignedIn();
    EmailVerificationScreen* screen = verification();
    setBoxes(screen, QStringLiteral("123456"));
    // A click into a filled box and a digit: the digit takes the place of the one there.
    clickBox(screen, 2);
    QTest::keyClick(QApplication::focusWidget(), '9');
    EXPECT_EQ(boxes(screen), QStringLiteral("129456"));
    EXPECT_EQ(screen->focusedBox(), 3);
    clickBox(screen, 5);
    QTest::keyClick(QApplication::focusWidget(), '0');
    EXPECT_EQ(boxes(screen), QStringLiteral("129450"));
    // In the last box there is no next one to go to, so the focus leaves the boxes.
    EXPECT_EQ(screen->focusedBox(), -1);
    // Backspace from the last box clears one digit a press, down to the first.
    clickBox(screen, 5);
    // Each press clears the box with the focus and steps back by one, so six presses empty 129450
    // from the end. The last press clears the first box and the focus stays there.
    for (int press = 0; press < EmailVerificationScreen::kDigits; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QApplication::processEvents();
    }
    EXPECT_EQ(boxes(screen), QStringLiteral("______"));
    EXPECT_EQ(screen->focusedBox(), 0);
    // And typing goes on from there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("48"));
    EXPECT_EQ(boxes(screen), QStringLiteral("48____"));
}

// Text from outside (the account's e-mail, the translation tables) is shown as it is, never read as markup:
// every label of the signed-out screens is plain text, or a link whose text is escaped.
TEST_F(EmailVerificationTest, OutsideTextIsShownAsItIsOnEverySignedOutScreen) {
    // An address with tags in it: read as markup it would lose the tags and show a bold name.
    const QString email = QStringLiteral("<b>ann</b>@example.test");
    const int other =
        server.store().addAccount(email, QString::fromLatin1(kAccountPassword), QStringLiteral("Ann"));
    server.store().account(other)->isEmailVerified = false;
    shell::TranslationTable marked =
        shell::FallbackTranslations::readAsset(QString::fromLatin1(shell::FallbackTranslations::kAssetPath));
    // Every text gets tags, so a label that reads its translation as markup is caught whichever
    // key it uses.
    for (auto& [key, text] : marked) {
        text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
    }
    translations = std::make_shared<shell::Translations>(marked);
    const auto expectPlain = [this](const char* path) {
        SCOPED_TRACE(path);
        int seen = 0;
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            ++seen;
            SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
            // A link has to be rich text, so its label may not contain the tags themselves, only
            // their escaped form. All other labels must be set to plain text; Qt's default for
            // labels guesses from the content and would take these tags for markup.
            if (label->textFormat() == Qt::RichText) {
                EXPECT_FALSE(label->text().contains(QStringLiteral("<i>")));
                EXPECT_FALSE(label->text().contains(QStringLiteral("<b>ann")));
            } else {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        // Guards against a hollow pass: on a page without visible labels the loop would check
        // nothing.
        EXPECT_GT(seen, 3);
    };
    for (const char* path : {"/login", "/register", "/reset-password"}) {
        open(QString::fromLatin1(path));
        ASSERT_TRUE(waitUntil([this] { return window->findChild<AuthDesktopScaffold*>() != nullptr; }));
        QApplication::processEvents();
        expectPlain(path);
    }
    open(QStringLiteral("/login"));
    // Signs in by hand, because open() can only sign in the fixture's usual account and this test
    // needs the address with tags.
    ASSERT_TRUE(run(cubit->login(email.toStdString(), kAccountPassword)));
    router->go(QStringLiteral("/email-verification"));
    EmailVerificationScreen* screen = verification();
    ASSERT_NE(screen, nullptr);
    auto* prompt = screen->findChild<QLabel*>(QStringLiteral("VerificationPrompt"));
    ASSERT_TRUE(waitUntil([prompt] { return prompt->isVisible(); }));
    EXPECT_TRUE(prompt->text().contains(email));
    expectPlain("/email-verification");
    // Drawn as typed: the ink takes the room of the same text laid out as plain text, tags and all.
    const QRect ink =
        shell::testkit::inkOf(shoot(QStringLiteral("verification_outside_text")), prompt, window.get());
    // A reference label with the same font, width, wrapping and text, drawn as plain text. Were
    // the tags read as markup on the page, its text would be shorter and the two ink areas would
    // differ in size.
    QLabel typed;
    typed.setTextFormat(Qt::PlainText);
    typed.setWordWrap(true);
    typed.setFont(prompt->font());
    typed.setText(prompt->text());
    typed.setFixedSize(prompt->size());
    const QImage reference = typed.grab().toImage();
    const QRect expected = shell::testkit::inkBox(reference, reference.rect(), reference.pixelColor(0, 0));
    // Only the sizes are compared, with three pixels to spare, because the two inks are measured
    // in different pictures and their positions have no common origin.
    EXPECT_NEAR(ink.width(), expected.width(), 3);
    EXPECT_NEAR(ink.height(), expected.height(), 3);
}

}  // namespace
}  // namespace tandrell::accounts::testkit
