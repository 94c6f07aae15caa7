/*
 * Walks a signed-out user through a two-step password reset inside one widget. The first show
 * builds every field and both steps at once; from then on step_ decides which step is visible, and
 * showStep redraws from it. The continue button and the Return key both end in handleStepContinue,
 * which validates, calls the auth service, and then either advances step_ or goes to the login
 * route. While a call runs, busy_ locks the controls and turns away further submits. Texts and
 * colours are set together in retranslate, so a language or palette change goes through the same
 * path.
 */
#include "accounts/reset_password_screen.h"

#include "accounts/auth_cubit.h"
#include "accounts/auth_desktop_scaffold.h"
#include "accounts/signed_out_rules.h"
#include "platform/async/spawn.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/forced_app_updater.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tandrell::accounts {

namespace {

// These values index fields_, kFields, the rules in buildFields and the labels in retranslate, so
// all four must keep this order. The header's field accessors use the same numbers directly.
enum Field { kEmail = 0, kCode = 1, kNewPassword = 2, kConfirmation = 3 };

struct FieldSpec {
    const char* objectName;
    const char* icon;
    bool hidden;
    Qt::InputMethodHints keyboard;
};

constexpr FieldSpec kFields[] = {
    {"ResetEmailField", ":/icons/outlined_email.svg", false, Qt::ImhEmailCharactersOnly},
    {"ResetCodeField", ":/icons/outlined_verified.svg", false, Qt::ImhDigitsOnly},
    {"NewPasswordField", ":/icons/outlined_lock.svg", true, Qt::ImhNone},
    {"ConfirmPasswordField", ":/icons/outlined_lock.svg", true, Qt::ImhNone},
};

}  // namespace

// Only an empty layout is made here; the fields, labels and buttons stay null until the first
// show.
ResetPasswordScreen::ResetPasswordScreen(AccountScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

QString ResetPasswordScreen::t(const char* key) const {
    return shell::I18nContextX::t(this, QString::fromLatin1(key));
}

void ResetPasswordScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A non-null scaffold_ marks the screen as built. Later shows return here, so the typed text
    // and the current step survive hiding, and the language handler is connected once.
    if (scaffold_ != nullptr) {
        return;
    }
    scaffold_ = new AuthDesktopScaffold(AuthScaffoldTexts{}, buildStepper(), nullptr, true, this);
    layout()->addWidget(scaffold_);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    showStep();
}

void ResetPasswordScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The style sheets hold colours as plain text and don't follow the palette by themselves, so
    // they are written again. A palette change can arrive before the first show, when there is
    // nothing to style yet.
    if (event->type() == QEvent::PaletteChange && scaffold_ != nullptr) {
        retranslate();
    }
}

void ResetPasswordScreen::mousePressEvent(QMouseEvent* event) {
    // A tap outside the fields takes the keyboard focus away.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

// The header has no parent at first; adding it to the stepper's column gives it one. The badge's
// 24 pixels plus the spacing of 12 make the 36 by which buildStepper indents the step contents.
QWidget* ResetPasswordScreen::buildStepHeader(int index) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* badge = new platform::ui::PlainLabel(header);
    badge->setObjectName(QStringLiteral("StepBadge%1").arg(index));
    badge->setFixedSize(24, 24);
    badge->setLogicalAlignment(Qt::AlignCenter);
    stepBadges_[index] = badge;
    row->addWidget(stepBadges_[index]);
    stepTitles_[index] = new platform::ui::PlainLabel(header);
    stepTitles_[index]->setObjectName(QStringLiteral("StepTitle%1").arg(index));
    row->addWidget(stepTitles_[index], 1);
    // The headers only show where the client is; they are not tapped.
    header->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

// Creates all four fields, the e-mail under the first container and the rest under the second, but
// places none: buildStepper adds them to the layouts afterwards, so it must call this first.
void ResetPasswordScreen::buildFields(QWidget* first, QWidget* second) {
    const FieldRule rules[] = {resetEmailRule, requiredRule("verificationCodeRequired"),
                               [](const QString& text) -> std::optional<const char*> {
                                   // Emptiness is tested before length, so an empty field reports
                                   // a missing password and not a length problem.
                                   if (text.isEmpty()) {
                                       return "passwordRequired";
                                   }
                                   return passwordLengthRule(text);
                               },
                               confirmationRule([this] { return fields_[kNewPassword]->field()->text(); })};
    for (int index = 0; index < 4; ++index) {
        shell::AppFormField::Options options;
        options.prefixIcon = QString::fromLatin1(kFields[index].icon);
        options.obscureText = kFields[index].hidden;
        options.keyboardType = kFields[index].keyboard;
        options.validator = translatedRule(this, rules[index]);
        auto* field = new shell::AppFormField(options, index == kEmail ? first : second);
        field->setObjectName(QString::fromLatin1(kFields[index].objectName));
        field->field()->setContextMenuPolicy(Qt::NoContextMenu);
        // The step that opens later must not squeeze its fields.
        field->field()->setMinimumHeight(field->field()->sizeHint().height());
        fields_[index] = field;
    }
    // Makes a Return handler that focuses the given field. With the tab reason, a line edit also
    // selects its text, so typing replaces what was there.
    const auto moveTo = [this](int index) {
        return [this, index] {
            fields_[index]->field()->setFocus(Qt::TabFocusReason);
        };
    };
    connect(fields_[kEmail]->field(), &QLineEdit::returnPressed, this, [this] {
        // The e-mail field belongs to the first step only; Return in it must not submit the
        // second.
        if (step_ == 0) {
            submitFromKeyboard();
        }
    });
    connect(fields_[kCode]->field(), &QLineEdit::returnPressed, this, moveTo(kNewPassword));
    connect(fields_[kNewPassword]->field(), &QLineEdit::returnPressed, this, moveTo(kConfirmation));
    connect(fields_[kConfirmation]->field(), &QLineEdit::returnPressed, this,
            [this] { submitFromKeyboard(); });
}

QWidget* ResetPasswordScreen::buildStepper() {
    auto* stepper = new QWidget;
    stepper->setObjectName(QStringLiteral("ResetStepper"));
    auto* column = new QVBoxLayout(stepper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Both containers exist before any header because buildFields needs them as parents. What the
    // user sees follows the order of the addWidget calls on the column, not the order of creation.
    stepContents_[0] = new QWidget(stepper);
    stepContents_[1] = new QWidget(stepper);
    buildFields(stepContents_[0], stepContents_[1]);

    column->addWidget(buildStepHeader(0));
    // The steps' contents stand under their titles, past the badges: indented at the reading start.
    auto* first = new QVBoxLayout(stepContents_[0]);
    platform::ui::setLogicalMargins(first, stepContents_[0], 36, 0, 0, 0);
    first->setSpacing(8);
    first->addWidget(fields_[kEmail]);
    hint_ = new platform::ui::PlainLabel(stepContents_[0]);
    hint_->setObjectName(QStringLiteral("ResetHint"));
    hint_->setWordWrap(true);
    first->addWidget(hint_);
    column->addWidget(stepContents_[0]);

    column->addWidget(buildStepHeader(1));
    auto* second = new QVBoxLayout(stepContents_[1]);
    platform::ui::setLogicalMargins(second, stepContents_[1], 36, 0, 0, 0);
    second->setSpacing(12);
    for (int index : {kCode, kNewPassword, kConfirmation}) {
        second->addWidget(fields_[index]);
    }
    column->addWidget(stepContents_[1]);

    auto* controls = new QHBoxLayout;
    platform::ui::setLogicalMargins(controls, stepper, 36, 8, 0, 0);
    controls->setSpacing(12);
    controls->addWidget(new shell::ForcedAppUpdater(*services_.logger, stepper));
    continue_ = makeLoaderButton(stepper, {});
    continue_.button->setObjectName(QStringLiteral("ResetContinueButton"));
    continue_.label->setObjectName(QStringLiteral("ResetContinueLabel"));
    // The click handler can't await, so the coroutine is spawned under a name. Pressing again
    // during a call is harmless to the state, as handleStepContinue returns at once while busy_ is
    // set.
    connect(continue_.button, &QPushButton::clicked, this,
            [this] { platform::async::spawn(handleStepContinue(), "[ResetPasswordScreen] continue"); });
    controls->addWidget(continue_.button);
    back_ = new QPushButton(stepper);
    back_->setObjectName(QStringLiteral("ResetBackButton"));
    back_->setFlat(true);
    back_->setCursor(Qt::PointingHandCursor);
    connect(back_, &QPushButton::clicked, this, &ResetPasswordScreen::handleStepCancel);
    controls->addWidget(back_);
    controls->addStretch();
    column->addLayout(controls);
    return stepper;
}

// Needs the built widgets: it uses scaffold_, the fields, the hint and the buttons without null
// checks. What depends on the current step is left to showStep, called at the end.
void ResetPasswordScreen::retranslate() {
    const ScreenColors colors = screenColors(this);
    scaffold_->setTexts(
        {t("resetPassword"), t("resetPasswordSubtitle"), t("forgotHeroTitle"), t("forgotHeroSubtitle")});
    // One row per field in the order of Field: the label's key, then the hint's key.
    const char* labels[][2] = {{"yourRegisteredEmail", "enterYourRegisteredEmail"},
                               {"verificationCode", "enterCode"},
                               {"newPassword", "enterNewPassword"},
                               {"confirmPassword", "reEnterPassword"}};
    for (int index = 0; index < 4; ++index) {
        fields_[index]->setLabel(t(labels[index][0]));
        fields_[index]->setHint(t(labels[index][1]));
    }
    hint_->setText(t("resetPasswordVerificationHint"));
    hint_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(colors.textSecondary)));
    back_->setText(t("back"));
    back_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; padding: 0 12px; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(cssColor(colors.accent), cssColor(colors.inactiveItem)));
    styleLoaderButton(continue_, LoaderButtonStyle{44, colors.accent, withAlpha(colors.accent, 0.6), 15});
    showStep();
}

void ResetPasswordScreen::showStep() {
    // Without the scaffold none of the widgets below exist.
    if (scaffold_ == nullptr) {
        return;
    }
    const ScreenColors colors = screenColors(this);
    stepContents_[0]->setVisible(step_ == 0);
    stepContents_[1]->setVisible(step_ == 1);
    back_->setVisible(step_ == 1);
    // The text is set before the width is measured from it. A label 100 wide needs 132, so the
    // button gets 160; one 150 wide gives 182.
    continue_.label->setText(step_ == 0 ? t("continueButton") : t("resetPassword"));
    // At least 160 wide, and wide enough for its text in every language.
    continue_.button->setMinimumWidth(std::max(160, continue_.label->sizeHint().width() + 32));
    const char* titles[] = {"enterEmail", "resetPassword"};
    for (int index = 0; index < 2; ++index) {
        // With step_ at 0, the first badge shows 1 in the accent colour and the second a grey 2.
        // With step_ at 1, the first shows the check mark and the second an accent 2.
        const bool done = index < step_;
        const bool active = index <= step_;
        // Numbered while current or ahead, a check mark once completed; the step ahead is greyed out.
        stepBadges_[index]->setText(done ? QStringLiteral("\u2713") : QString::number(index + 1));
        stepBadges_[index]->setStyleSheet(
            QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: 600;")
                .arg(cssColor(active ? colors.accent : colors.inactiveItem)));
        stepTitles_[index]->setText(t(titles[index]));
        stepTitles_[index]->setStyleSheet(
            QStringLiteral("color: %1; font-size: 16px; font-weight: 600;")
                .arg(cssColor(active ? colors.textPrimary : colors.inactiveItem)));
    }
}

// busy_ is the guard the handlers test; disabling the controls makes the same state visible. Each
// setBusy(true) needs a matching setBusy(false), or the form stays locked.
void ResetPasswordScreen::setBusy(bool busy) {
    busy_ = busy;
    continue_.button->setEnabled(!busy);
    continue_.loader->setLoading(busy);
    back_->setEnabled(!busy);
    for (shell::AppFormField* field : fields_) {
        field->field()->setEnabled(!busy);
    }
}

void ResetPasswordScreen::submitFromKeyboard() {
    platform::async::spawn(handleStepContinue(), "[ResetPasswordScreen] continue");
}

void ResetPasswordScreen::handleStepCancel() {
    // The method is public, so it checks busy_ itself and doesn't rely on the disabled button.
    // Going back clears no field: the e-mail and code are still there on return.
    if (!busy_ && step_ > 0) {
        --step_;
        showStep();
    }
}

// Runs on the widget's thread of control up to the first wait, then resumes when the service
// answers. The screen may be destroyed in between, so after each wait the token is asked before
// any member is touched.
QCoro::Task<void> ResetPasswordScreen::handleStepContinue() {
    auto alive = lifetime_.token();
    // A copy held by the coroutine, so the services it uses don't depend on the screen's own
    // member during a wait.
    const AccountScreenServices services = services_;
    // A call turned away here ends without emitting stepFinished.
    if (busy_ || scaffold_ == nullptr) {
        co_return;
    }
    setBusy(true);
    const int step = step_;
    // The e-mail goes as typed, in both steps.
    const QString email = fields_[kEmail]->field()->text();
    try {
        // An invalid e-mail matches neither branch: no request is sent, and control falls through
        // to the end, which unlocks the form.
        if (step == 0 && fields_[kEmail]->validate()) {
            QCoro::Task<core::models::Json> request =
                services.auth->requestPasswordReset(email.toStdString());
            co_await request;
            if (!alive.gone("[ResetPasswordScreen] request code")) {
                // The step advances only after the request returned without throwing, so a failed
                // request leaves the user on the e-mail step.
                step_ = 1;
                setBusy(false);
                showStep();
            }
        } else if (step == 1) {
            // Each result is stored before they are combined. Joining the calls with && would stop
            // at the first failure and leave the later fields unchecked.
            const bool codeOk = fields_[kCode]->validate();
            const bool passwordOk = fields_[kNewPassword]->validate();
            const bool confirmationOk = fields_[kConfirmation]->validate();
            if (codeOk && passwordOk && confirmationOk) {
                // Read before the wait, so the request carries the values that were just
                // validated.
                const std::string code = fields_[kCode]->field()->text().toStdString();
                const std::string password = fields_[kNewPassword]->field()->text().toStdString();
                QCoro::Task<core::models::Json> reset =
                    services.auth->resetPassword(email.toStdString(), password, code);
                co_await reset;
                if (!alive.gone("[ResetPasswordScreen] reset")) {
                    if (services.notify) {
                        services.notify(QStringLiteral("success"), t("passwordResetSuccessful"));
                    }
                    // The screen may have no router around it; the reset still counts, and the
                    // form is unlocked below with step_ still at 1.
                    if (platform::ui::Router* router = platform::ui::Router::of(this)) {
                        router->go(shell::paths::login);
                    }
                }
            }
        }
    } catch (...) {
        // The session holder has shown the notice; the step and its fields stay.
    }
    if (!alive.gone("[ResetPasswordScreen] continue")) {
        // A successful code request has already unlocked the form; a failed check, an exception or
        // a finished reset arrives here still busy.
        if (busy_) {
            setBusy(false);
        }
        // Emitted after success, failed validation and exceptions alike, so a listener learns only
        // that the attempt ended. The lock is released first, which lets a listener start the next
        // step at once.
        Q_EMIT stepFinished();
    }
}

}  // namespace tandrell::accounts
