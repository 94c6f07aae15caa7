/*
 * Shows the form that registers an account with an activation code and a password, then leads to
 * the login page. The widgets are built on the first show, slid and faded in once, and relabelled
 * on language or palette changes. Submitting validates the fields, awaits the registration, stores
 * the login data when the reply names an email, and moves on with a request for automatic login.
 * The busy flag keeps out a second submission, and a lifetime token guards members after the
 * waits, during which the screen may be destroyed.
 */
#include "accounts/registration_screen.h"

#include "accounts/auth_cubit.h"
#include "accounts/auth_desktop_scaffold.h"
#include "accounts/signed_out_rules.h"
#include "platform/async/spawn.h"
#include "platform/system/secure_store.h"
#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/forced_app_updater.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tandrell::accounts {

namespace {

constexpr double kSlideFraction = 0.3;
// Grey 300 of the button while it cannot be pressed.
const QColor kDisabledButton = QColor::fromRgba(0xFFE0E0E0);

// Holds the form and draws it shifted to the side, for the entrance; sized as the form.
class EntranceBox : public QWidget {
public:
    // Takes the form as its child but gives it no layout, as a layout would undo the sideways
    // shift. The box therefore passes on the form's size hints itself and fixes its own height to
    // what the form needs at the current width.
    EntranceBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
        child_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The form is in no layout of the box: its own changes (a message under a field) reach the box here.
        child_->installEventFilter(this);
    }
    void setOffset(int offset) {
        offset_ = offset;
        place();
    }
    QSize sizeHint() const override { return child_->sizeHint(); }
    QSize minimumSizeHint() const override { return child_->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // A form that does not trade width for height gives its plain hint instead of the -1 of
    // QWidget.
    int heightForWidth(int width) const override {
        return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
    }

protected:
    // Placing may change the height and so cause another resize; that stops once the height fits
    // the width.
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The form asks for a new layout when its content changes. The box then announces its new
        // hint to the layout around it and makes room at once. The event is passed on, so the form
        // still lays out its own fields.
        if (watched == child_ && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            setFixedHeight(heightForWidth(width()));
        }
        return QWidget::event(event);
    }

private:
    // The height is fixed first because the form's rectangle is taken from the box. The shift
    // moves the form without narrowing it, and what sticks out is clipped by the box. An offset of
    // 120 puts the form at x = 120, or at -120 in a right-to-left layout, so it enters from the
    // other side.
    void place() {
        setFixedHeight(heightForWidth(width()));
        const int shift = layoutDirection() == Qt::RightToLeft ? -offset_ : offset_;
        child_->setGeometry(QRect(QPoint(shift, 0), QSize(width(), height())));
    }

    QWidget* child_;
    int offset_ = 0;
};

}  // namespace

// Makes just an empty layout; until the first show the field pointers are null, which the other
// methods test for.
RegistrationScreen::RegistrationScreen(AccountScreenServices services, QWidget* parent,
                                       std::chrono::milliseconds entrance)
    : QWidget(parent), services_(std::move(services)), entrance_(entrance) {
    setObjectName(QStringLiteral("RegistrationScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

RegistrationScreen::~RegistrationScreen() = default;

QString RegistrationScreen::t(const char* key) const {
    return shell::I18nContextX::t(this, QString::fromLatin1(key));
}

void RegistrationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again when the screen is hidden and shown; a set code_ means the content is
    // already there.
    if (code_ != nullptr) {
        return;
    }
    // Built once the screen sits in the view tree, where its translations and theme are found.
    scaffold_ = new AuthDesktopScaffold(AuthScaffoldTexts{}, buildRegistrationFormStep(), buildSignInFooter(),
                                        true, this);
    layout()->addWidget(scaffold_);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    // Needs form_ and formBox_, so it follows the building.
    startEntrance();
}

void RegistrationScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can arrive before the first show, when there is nothing to recolour. The
    // eye icons are drawn in a theme colour, so they are renewed along with the texts.
    if (event->type() == QEvent::PaletteChange && scaffold_ != nullptr) {
        retranslate();
        updateEyes();
    }
}

// Builds one obscured field with an eye that switches it between hidden and readable. `eye` and
// `hidden` must point to members of this screen: the click handler keeps `hidden` and writes
// through it long after this call returns.
shell::AppFormField* RegistrationScreen::passwordInput(QAction** eye, bool* hidden, FieldRule rule) {
    shell::AppFormField::Options options;
    options.validator = translatedRule(this, std::move(rule));
    options.prefixIcon = QStringLiteral(":/icons/outlined_lock.svg");
    options.obscureText = true;
    auto* field = new shell::AppFormField(options, form_);
    *eye = field->field()->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(*eye, &QAction::triggered, this, [this, field, hidden] {
        *hidden = !*hidden;
        field->field()->setEchoMode(*hidden ? QLineEdit::Password : QLineEdit::Normal);
        updateEyes();
    });
    return field;
}

// Builds the form from top to bottom and returns it inside its entrance box. form_ starts without
// a parent and is adopted by the box at the end.
QWidget* RegistrationScreen::buildRegistrationFormStep() {
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("RegistrationForm"));
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new shell::ForcedAppUpdater(*services_.logger, form_));

    shell::AppFormField::Options codeOptions;
    codeOptions.prefixIcon = QStringLiteral(":/icons/outlined_pin.svg");
    codeOptions.keyboardType = Qt::ImhDigitsOnly;
    codeOptions.validator = translatedRule(this, requiredRule("enterActivationCode"));
    code_ = new shell::AppFormField(codeOptions, form_);
    code_->setObjectName(QStringLiteral("ActivationCodeField"));
    column->addWidget(code_);
    column->addSpacing(16);

    password_ = passwordInput(&passwordEye_, &passwordHidden_, passwordLengthRule);
    password_->setObjectName(QStringLiteral("RegisterPasswordField"));
    column->addWidget(password_);
    column->addSpacing(16);

    // The confirmation compares with the password of the moment the rule runs.
    confirmation_ = passwordInput(&confirmationEye_, &confirmationHidden_,
                                  confirmationRule([this] { return password_->field()->text(); }));
    confirmation_->setObjectName(QStringLiteral("RegisterConfirmField"));
    column->addWidget(confirmation_);
    column->addSpacing(24);
    // Waits until both password fields exist, because it sets the icons of both eyes.
    updateEyes();

    button_ = makeLoaderButton(form_, {});
    button_.button->setObjectName(QStringLiteral("RegisterButton"));
    button_.label->setObjectName(QStringLiteral("RegisterLabel"));
    connect(button_.button, &QPushButton::clicked, this,
            [this] { platform::async::spawn(submitRegistration(), "[RegistrationScreen] register"); });
    column->addWidget(button_.button);

    formBox_ = new EntranceBox(form_, nullptr);
    return formBox_;
}

QWidget* RegistrationScreen::buildSignInFooter() {
    QWidget* footer = promptFooter(this, &signInPrompt_, &signIn_, QStringLiteral("SignInPrompt"),
                                   QStringLiteral("SignInLink"));
    connect(signIn_, &QLabel::linkActivated, this, [this] {
        // Without a router above this widget the link does nothing.
        if (platform::ui::Router* router = platform::ui::Router::of(this)) {
            router->go(shell::paths::login);
        }
    });
    return footer;
}

// Needs all widgets of the form and the footer, so it may run only after the content has been
// built.
void RegistrationScreen::retranslate() {
    const ScreenColors colors = screenColors(this);
    scaffold_->setTexts(
        {t("createYourAccount"), t("createAccountSubtitle"), t("signupHeroTitle"), t("signupHeroSubtitle")});
    code_->setLabel(t("activationCode"));
    code_->setHint(t("activationCode"));
    password_->setLabel(t("registerPassword"));
    confirmation_->setLabel(t("registerConfirmPassword"));
    button_.label->setText(t("register"));
    styleLoaderButton(button_,
                      LoaderButtonStyle{52, colors.dark ? shell::darkPrimaryColor : shell::primaryColor,
                                        kDisabledButton, 16});
    signInPrompt_->setStyleSheet(
        QStringLiteral("color: %1;").arg(cssColor(withAlpha(colors.onSurface, 0.7))));
    signInPrompt_->setText(t("alreadyHaveAnAccount"));
    signIn_->setText(linkText(colorSpan(t("signIn"), colors.accent, QStringLiteral("font-weight: 600;"))));
}

void RegistrationScreen::updateEyes() {
    const ScreenColors colors = screenColors(this);
    const auto icon = [&colors](bool hidden) {
        // A crossed-out eye while hidden, an open eye while shown.
        return platform::ui::SvgIcon::icon(hidden ? QStringLiteral(":/icons/filled_visibility_off.svg")
                                                  : QStringLiteral(":/icons/filled_visibility.svg"),
                                           withAlpha(colors.onSurface, 0.55), 20);
    };
    passwordEye_->setIcon(icon(passwordHidden_));
    confirmationEye_->setIcon(icon(confirmationHidden_));
}

// Runs one progress value from 0 to 1 and derives both the fade and the slide from it, or skips
// straight to the end state when the duration is zero or less.
void RegistrationScreen::startEntrance() {
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(entrance_.count()));
    auto* opacity = new QGraphicsOpacityEffect(form_);
    form_->setGraphicsEffect(opacity);
    // The width is read at each step, so a resize during the entrance is followed. In a box 400
    // wide the form starts 120 to the side; at progress 0.5 the slide is 1 - 0.875 = 0.125, which
    // leaves 15, at half opacity.
    const auto apply = [this, opacity](double progress) {
        progress_ = progress;
        opacity->setOpacity(QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress));
        const double slide = 1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress);
        static_cast<EntranceBox*>(formBox_)->setOffset(qRound(kSlideFraction * formBox_->width() * slide));
    };
    // Taking the effect off also deletes it, so `apply`, which holds a pointer to it, must not run
    // after this. The animation sends its last value before it reports the finish.
    const auto finish = [this] {
        progress_ = 1;
        static_cast<EntranceBox*>(formBox_)->setOffset(0);
        // The effect is only for the entrance; without it the fields draw as usual.
        form_->setGraphicsEffect(nullptr);
    };
    if (entrance_.count() <= 0) {
        // No entrance: the form stands in place from the first frame.
        finish();
        return;
    }
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant& value) { apply(value.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, finish);
    animation_->start();
}

// Blocks the button but leaves the fields editable, so a running submission has to work on copies
// of their texts.
void RegistrationScreen::setBusy(bool busy) {
    busy_ = busy;
    button_.button->setEnabled(!busy);
    button_.loader->setLoading(busy);
}

// registrationFinished is emitted after a failed validation and at the end of a submission if the
// screen still exists, but not when the call is turned away as busy or before the form is built.
QCoro::Task<void> RegistrationScreen::submitRegistration() {
    auto alive = lifetime_.token();
    // A copy in the coroutine's own frame, so the services can be reached after a wait without
    // going through the screen.
    const AccountScreenServices services = services_;
    if (busy_ || code_ == nullptr) {
        co_return;
    }
    // Each rule is run before the results are joined; a chain of && would stop at the first
    // failing field and leave the others without their message.
    const bool codeOk = code_->validate();
    const bool passwordOk = password_->validate();
    const bool confirmationOk = confirmation_->validate();
    if (!codeOk || !passwordOk || !confirmationOk) {
        Q_EMIT registrationFinished();
        co_return;
    }
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    setBusy(true);
    const QString code = code_->field()->text();
    const QString password = password_->field()->text();
    try {
        QCoro::Task<core::models::Json> registering =
            services.auth->registerAccount(code.toStdString(), password.toStdString());
        const core::models::Json reply = co_await registering;
        // A reply that is not an object is treated like one without an email: both give the end
        // iterator, and nothing is stored.
        const auto email = reply.is_object() ? reply.find("email") : reply.end();
        if (email != reply.end()) {
            // A value that is not a string is stored as its JSON text, so the number 42 becomes
            // "42". A null would become the text "null", which is why it is ruled out separately
            // below.
            const QString text =
                QString::fromStdString(email->is_string() ? email->get<std::string>() : email->dump());
            if (!text.isEmpty() && !email->is_null()) {
                // The writes use no member of the screen, so they go on even if it was closed
                // during the registration. They run one after another: a failing write throws,
                // which skips the later ones as well as the notice and the move to the login page.
                platform::system::SecureStore& store = *services.secureStore;
                QCoro::Task<void> writeEmail =
                    store.write(QString::fromLatin1(secure_keys::kSavedEmail), text);
                co_await writeEmail;
                QCoro::Task<void> writePassword =
                    store.write(QString::fromLatin1(secure_keys::kSavedPassword), password);
                co_await writePassword;
                // Written last, so the flag is set only after both the email and the password have
                // been stored.
                QCoro::Task<void> writeRemember =
                    store.write(QString::fromLatin1(secure_keys::kRememberMe), QStringLiteral("true"));
                co_await writeRemember;
            }
        }
        // Translations, the notice and the router are reached through this widget, so they are
        // used only while it exists.
        if (!alive.gone("[RegistrationScreen] register")) {
            if (services.notify) {
                services.notify(QStringLiteral("success"), t("registered"));
            }
            if (platform::ui::Router* router = platform::ui::Router::of(this)) {
                router->go(shell::paths::login, QVariantMap{{QStringLiteral("autoLogin"), true}});
            }
        }
    } catch (...) {
        // The session holder has shown the notice; the form stays as it is.
    }
    // Asked afresh, because going to the login page may have destroyed the screen, and because a
    // failure arrives here without passing the check above. If the screen is still there, the
    // button is freed for another try.
    if (!alive.gone("[RegistrationScreen] register")) {
        setBusy(false);
        Q_EMIT registrationFinished();
    }
}

}  // namespace tandrell::accounts
