/*
 * Shows the sign-in form, fills it from the stored sign-in and carries a sign-in from validation
 * to the next page. The widgets are built at the first show; until then email_ is null, which
 * showEvent(), setAutoLogin() and handleLogin() test. A click, the Return key and the automatic
 * sign-in all end in handleLogin(), which holds busy_ while it waits and stores the remember
 * choice before it navigates. It and loadSavedCredentials() take a lifetime token first and ask it
 * after waiting, since the screen can be destroyed in between.
 */
#include "accounts/login_screen.h"

#include "accounts/auth_cubit.h"
#include "accounts/auth_desktop_scaffold.h"
#include "accounts/remembered_sign_in.h"
#include "accounts/screen_style.h"
#include "core/api/connectivity_service.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/http/http_error.h"
#include "platform/system/secure_store.h"
#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/routes/app_routes.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/forced_app_updater.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tandrell::accounts {

namespace {

QString key(const char* text) {
    return QString::fromLatin1(text);
}

// The rule's text is looked up when the rule runs, so it is in the language of that moment.
shell::AppFormField::Options fieldOptions(const QString& icon, std::function<QString()> required) {
    shell::AppFormField::Options options;
    options.prefixIcon = icon;
    // Only emptiness is tested: "" gives the required message, while a single space passes.
    // nullopt means the text is accepted.
    options.validator = [required = std::move(required)](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) {
            return required();
        }
        return std::nullopt;
    };
    return options;
}

}  // namespace

LoginScreen::LoginScreen(LoginScreenServices services, bool autoLogin, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), autoLogin_(autoLogin) {
    setObjectName(QStringLiteral("LoginScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page returns to view, so a form already built is kept
    // along with what was typed.
    if (email_ != nullptr) {
        return;
    }
    // Built once the screen sits in the view tree, where its translations and theme are found.
    scaffold_ = new AuthDesktopScaffold(AuthScaffoldTexts{}, buildForm(), buildFooter(), false, this);
    layout()->addWidget(scaffold_);
    // retranslate() writes to widgets made by buildForm() and buildFooter(), and the loading below
    // writes to the fields, so both must follow the construction.
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    platform::async::spawn(loadSavedCredentials(), "[LoginScreen] saved sign-in");
    followKeptRoute();
}

// A registration goes back to this page with {"autoLogin": true}: the kept page signs in by itself again.
void LoginScreen::followKeptRoute() {
    platform::ui::Router* router = platform::ui::Router::of(this);
    if (router == nullptr) {
        return;
    }
    connect(router, &platform::ui::Router::pageKept, this,
            [this, router](std::uint64_t key, const QVariant& extra) {
                const auto& stack = router->stack();
                // The signal names the page by its key, which must belong to the first stack
                // entry, and that entry must be the login page. The empty test comes first because
                // front() on an empty stack is undefined.
                if (stack.empty() || stack.front().key != key || stack.front().path != shell::paths::login) {
                    return;
                }
                // setAutoLogin() acts on a change from false to true. With autoLogin_ still true
                // from the first visit, a new true would count as no change, so the flag is
                // cleared first.
                autoLogin_ = false;
                setAutoLogin(shell::autoLoginFromExtra(extra));
            });
}

void LoginScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts carry the theme's colours in their markup, the eye its icon.
    if (event->type() == QEvent::PaletteChange && scaffold_ != nullptr) {
        // scaffold_ is assigned after both builders have run, so once it is set the widgets used
        // here exist. A palette change before the first show is skipped.
        retranslate();
        updatePasswordIcon();
    }
}

void LoginScreen::retranslate() {
    const ScreenColors colors = screenColors(this);
    scaffold_->setTexts(
        {t("welcomeBackTitle"), t("loginSubtitle"), t("loginHeroTitle"), t("loginHeroSubtitle")});
    email_->setLabel(t("email"));
    email_->setHint(t("enterYourEmail"));
    password_->setLabel(t("password"));
    password_->setHint(t("enterYourPassword"));
    rememberText_->setText(linkText(colorSpan(t("rememberMe"), withAlpha(colors.onSurface, 0.8))));
    resetLine_->setText(
        linkText(colorSpan(t("forgotYourPassword"), withAlpha(colors.onSurface, 0.7)) + QStringLiteral(" ") +
                 colorSpan(t("resetHere"), colors.accent, QStringLiteral("text-decoration: underline;"))));
    loginLabel_->setText(t("login"));
    signUpPrompt_->setStyleSheet(
        QStringLiteral("color: %1;").arg(cssColor(withAlpha(colors.onSurface, 0.7))));
    signUpPrompt_->setText(t("dontHaveAnAccount"));
    signUp_->setText(linkText(colorSpan(t("signUp"), colors.accent, QStringLiteral("font-weight: 600;"))));
}

LoginScreen::~LoginScreen() = default;

QString LoginScreen::t(const char* text) const {
    return shell::I18nContextX::t(this, key(text));
}

QWidget* LoginScreen::buildForm() {
    const ScreenColors colors = screenColors(this);
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("LoginForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(new shell::ForcedAppUpdater(*services_.logger, form));
    email_ = new shell::AppFormField(
        fieldOptions(QStringLiteral(":/icons/outlined_email.svg"), [this] { return t("emailRequired"); }),
        form);
    email_->setObjectName(QStringLiteral("EmailField"));
    column->addWidget(email_);
    column->addSpacing(16);

    shell::AppFormField::Options passwordOptions =
        fieldOptions(QStringLiteral(":/icons/outlined_lock.svg"), [this] { return t("passwordRequired"); });
    // Matches passwordHidden_, which starts true. togglePasswordVisibility() flips the flag and
    // sets the echo mode from it, so the two must start in step.
    passwordOptions.obscureText = true;
    password_ = new shell::AppFormField(passwordOptions, form);
    password_->setObjectName(QStringLiteral("PasswordField"));
    eye_ = password_->field()->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("passwordVisibility"));
    connect(eye_, &QAction::triggered, this, &LoginScreen::togglePasswordVisibility);
    // A remembered password keeps the eye disabled until the field is empty. Deleting one of eight
    // characters leaves it locked; deleting the last one clears passwordRemembered_, and what is
    // typed afterwards can be shown.
    connect(password_->field(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && passwordRemembered_) {
            passwordRemembered_ = false;
            updatePasswordIcon();
        }
    });
    updatePasswordIcon();
    column->addWidget(password_);
    column->addSpacing(12);

    auto* rememberRow = new QHBoxLayout;
    rememberRow->setSpacing(8);
    rememberBox_ = new QCheckBox(form);
    rememberBox_->setObjectName(QStringLiteral("RememberMe"));
    rememberBox_->setChecked(rememberMe_);
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool checked) { rememberMe_ = checked; });
    rememberRow->addWidget(rememberBox_);
    rememberText_ = linkLabel(form);
    rememberText_->setObjectName(QStringLiteral("RememberMeText"));
    connect(rememberText_, &QLabel::linkActivated, this, [this] { setRememberMe(!rememberMe_); });
    rememberRow->addWidget(rememberText_);
    rememberRow->addStretch();
    column->addLayout(rememberRow);
    column->addSpacing(12);

    resetLine_ = linkLabel(form);
    resetLine_->setObjectName(QStringLiteral("ResetLine"));
    connect(resetLine_, &QLabel::linkActivated, this,
            [this] { navigate(shell::paths::resetPassword, false); });
    column->addWidget(resetLine_);
    column->addSpacing(24);

    const LoaderButton button =
        makeLoaderButton(form, LoaderButtonStyle{50, colors.accent, withAlpha(colors.accent, 0.7), 15});
    loginButton_ = button.button;
    loginButton_->setObjectName(QStringLiteral("LoginButton"));
    loginLabel_ = button.label;
    loginLabel_->setObjectName(QStringLiteral("LoginLabel"));
    loader_ = button.loader;
    connect(loginButton_, &QPushButton::clicked, this,
            [this] { platform::async::spawn(handleLogin(), "[LoginScreen] sign in"); });
    column->addWidget(loginButton_);

    for (shell::AppFormField* field : {email_, password_}) {
        // Return does not pass through the button, so disabling the button would not stop a second
        // sign-in; busy_ is tested instead.
        connect(field->field(), &QLineEdit::returnPressed, this, [this] {
            if (!busy_) {
                platform::async::spawn(handleLogin(), "[LoginScreen] sign in");
            }
        });
    }
    return form;
}

QWidget* LoginScreen::buildFooter() {
    QWidget* footer = promptFooter(this, &signUpPrompt_, &signUp_, QStringLiteral("SignUpPrompt"),
                                   QStringLiteral("SignUpLink"));
    connect(signUp_, &QLabel::linkActivated, this, [this] { navigate(shell::paths::registration, false); });
    return footer;
}

void LoginScreen::setAutoLogin(bool autoLogin) {
    // Only a change from false to true starts a load. Before the first show email_ is null and
    // just the flag is stored; the load started by showEvent() reads it later.
    const bool turnedOn = autoLogin && !autoLogin_;
    autoLogin_ = autoLogin;
    if (turnedOn && email_ != nullptr) {
        platform::async::spawn(loadSavedCredentials(), "[LoginScreen] saved sign-in");
    }
}

void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    loginButton_->setEnabled(!busy);
    loader_->setLoading(busy);
}

void LoginScreen::setRememberMe(bool on) {
    rememberMe_ = on;
    // setChecked() emits toggled when the state changes, and that handler writes the same value
    // into rememberMe_, so the two cannot loop.
    rememberBox_->setChecked(on);
}

void LoginScreen::togglePasswordVisibility() {
    if (passwordRemembered_) {
        return;
    }
    passwordHidden_ = !passwordHidden_;
    password_->field()->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
    updatePasswordIcon();
}

void LoginScreen::updatePasswordIcon() {
    const ScreenColors colors = screenColors(this);
    const QString icon = passwordHidden_ ? QStringLiteral(":/icons/filled_visibility.svg")
                                         : QStringLiteral(":/icons/filled_visibility_off.svg");
    eye_->setIcon(platform::ui::SvgIcon::icon(icon, withAlpha(colors.onSurface, 0.55), 20));
    eye_->setEnabled(!passwordRemembered_);
}

void LoginScreen::navigate(const QString& path, bool replaceStack) {
    platform::ui::Router* router = platform::ui::Router::of(this);
    if (router == nullptr) {
        return;
    }
    // push() leaves this screen on the stack, so the user can come back to it, and returns a task
    // that has to be spawned.
    if (replaceStack) {
        router->go(path);
    } else {
        platform::async::spawn(router->push(path), "[LoginScreen] navigate");
    }
}

QCoro::Task<void> LoginScreen::loadSavedCredentials() {
    auto alive = lifetime_.token();
    try {
        QCoro::Task<RememberedSignIn> loading = loadRememberedSignIn(*services_.secureStore);
        const RememberedSignIn kept = co_await loading;
        if (alive.gone("[LoginScreen] saved sign-in")) {
            co_return;
        }
        if (!kept.remember) {
            setRememberMe(false);
            Q_EMIT savedCredentialsLoaded();
            co_return;
        }
        if (kept.usable()) {
            email_->field()->setText(kept.email);
            // Must run before passwordRemembered_ is set, since togglePasswordVisibility() does
            // nothing once it is. A field showing plain text is thus hidden again before the
            // stored password goes in.
            if (passwordHidden_ == false) {
                togglePasswordVisibility();
            }
            password_->field()->setText(kept.password);
            passwordRemembered_ = true;
            updatePasswordIcon();
            setRememberMe(true);
            if (autoLogin_) {
                // The timer is bound to this, so it does not fire after the screen is destroyed.
                // handleLogin() reads the fields when the delay ends, so edits made within it
                // count.
                QTimer::singleShot(services_.autoLoginDelay, this, [this] {
                    platform::async::spawn(handleLogin(), "[LoginScreen] sign in");
                });
            }
        } else if (!kept.email.isEmpty()) {
            // Signed out by the user: the e-mail stays offered, the password is theirs to type.
            email_->field()->setText(kept.email);
            setRememberMe(true);
        }
    } catch (...) {
        // The form stays as it is.
    }
    if (!alive.gone("[LoginScreen] saved sign-in")) {
        Q_EMIT savedCredentialsLoaded();
    }
}

QCoro::Task<void> LoginScreen::handleLogin() {
    auto alive = lifetime_.token();
    // A copy held by the coroutine: the catch block below can still log through it when the screen
    // was destroyed during the wait and services_ went with it.
    const LoginScreenServices services = services_;
    if (email_ == nullptr) {
        co_return;
    }
    // Both fields are validated before the results are combined; a short-circuit would leave the
    // password unchecked when the e-mail fails.
    const bool emailOk = email_->validate();
    const bool passwordOk = password_->validate();
    if (!emailOk || !passwordOk || busy_) {
        Q_EMIT loginFinished();
        co_return;
    }
    // Set before the first wait, so a second call started during the network check finds busy_
    // true and ends above.
    setBusy(true);
    QCoro::Task<bool> check = services.connectivity->hasLocalNetwork();
    const bool online = co_await check;
    if (alive.gone("[LoginScreen] sign in")) {
        co_return;
    }
    if (!online) {
        if (services.notify) {
            services.notify(QStringLiteral("error"), t("noInternetConnection"));
        }
        setBusy(false);
        Q_EMIT loginFinished();
        co_return;
    }
    email_->field()->clearFocus();
    password_->field()->clearFocus();
    // Read once, before the sign-in starts: the values sent are also the ones stored, even if the
    // fields change during the wait.
    const QString email = signInEmail(email_->field()->text());
    const QString password = password_->field()->text();
    try {
        QCoro::Task<std::optional<core::models::LoginResponse>> signIn =
            services.auth->login(email.toStdString(), password.toStdString());
        const std::optional<core::models::LoginResponse> response = co_await signIn;
        if (response && !alive.gone("[LoginScreen] sign in")) {
            QCoro::Task<void> remember = persistCredentialChoice(email, password);
            co_await remember;
            if (!alive.gone("[LoginScreen] sign in")) {
                // isEmailVerified picks both the page and the way there: true replaces the stack
                // with chats, false pushes the verification page above this one.
                navigate(response->isEmailVerified ? shell::paths::chats : shell::paths::emailVerification,
                         response->isEmailVerified);
            }
        }
    } catch (...) {
        services.logger->error("Error logging in: " +
                               platform::http::describeFailure(std::current_exception()).toStdString());
    }
    // The navigation may have removed this screen, and a failure may arrive after its end, so the
    // token is asked again before members are touched.
    if (!alive.gone("[LoginScreen] sign in")) {
        setBusy(false);
        Q_EMIT loginFinished();
    }
}

// The strings are taken by value so that the coroutine owns them during the wait. rememberMe_ is
// read here, so the choice stored is the one in force after the sign-in succeeded, not when the
// button was pressed.
QCoro::Task<void> LoginScreen::persistCredentialChoice(QString email, QString password) {
    QCoro::Task<void> saving =
        saveRememberedSignIn(*services_.secureStore, rememberMe_, std::move(email), std::move(password));
    co_await saving;
}

}  // namespace tandrell::accounts
