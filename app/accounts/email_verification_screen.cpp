/*
 * Asks for an e-mailed code, collects it in a row of one-digit boxes and has the session holder
 * verify it, then opens the chats. The contents are built on the first show, after which a code is
 * requested from the event loop. User edits arrive in onChanged(), which stores a digit and moves
 * the focus, or spreads several digits over the boxes; the event filter adds Backspace and focus
 * handling. Submitting and resending are coroutines with a flag each against a second start, and
 * they ask the lifetime token after a wait before touching widgets.
 */
#include "accounts/email_verification_screen.h"

#include "accounts/auth_cubit.h"
#include "platform/async/spawn.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/onboarding_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace tandrell::accounts {

namespace {

// Compares with the ASCII digits because QChar's own digit test also accepts those of other
// scripts. "12-34" gives "1234".
QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    return digits;
}

// Only the digits 0 to 9 reach a box: whatever else is typed or pasted is dropped on the way in.
class DigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    // The caret moves back by the number of characters dropped before it: "1a2" with the caret at
    // 2 becomes "12" with the caret at 1. The text is acceptable at any length, so a pasted code
    // reaches onChanged() whole instead of being refused by a one-digit box.
    State validate(QString& input, int& position) const override {
        const QString before = input.left(position);
        input = digitsOf(input);
        position = static_cast<int>(digitsOf(before).size());
        return Acceptable;
    }
};

}  // namespace

EmailVerificationScreen::EmailVerificationScreen(AccountScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("EmailVerificationScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The boxes are child widgets, which the QWidget destructor deletes after this class's members are
// gone. The filter is therefore taken off while the screen is still whole. The null check covers a
// screen that was never shown and so has no boxes.
EmailVerificationScreen::~EmailVerificationScreen() {
    for (QLineEdit* box : boxes_) {
        if (box != nullptr) {
            box->removeEventFilter(this);
        }
    }
}

QString EmailVerificationScreen::t(const char* key) const {
    return shell::I18nContextX::t(this, QString::fromLatin1(key));
}

// An existing frame marks the screen as built, so hiding and showing it again neither builds it
// twice nor requests another code.
void EmailVerificationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frame_ != nullptr) {
        return;
    }
    // The panel comes first because it creates the labels and boxes that retranslate() uses
    // without checks once frame_ is set.
    QWidget* panel = buildPanel();
    frame_ = new shell::OnboardingLayout(
        panel,
        [this](QWidget* context, bool) -> QWidget* {
            auto* header = new QWidget(context);
            auto* column = new QVBoxLayout(header);
            column->setContentsMargins(16, 16, 16, 16);
            title_ = new platform::ui::PlainLabel(header);
            title_->setObjectName(QStringLiteral("VerifyTitle"));
            title_->setWordWrap(true);
            column->addWidget(title_);
            return header;
        },
        false, std::nullopt, this);
    layout()->addWidget(frame_);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    if (services_.auth != nullptr) {
        // The prompt contains the client's e-mail address, so it has to be rewritten when the
        // session state changes.
        authListener_ = services_.auth->listen([this](const AuthState&) { retranslate(); });
    }
    // Every opening e-mails a new code, once the screen has been laid out and shown.
    QTimer::singleShot(0, this, [this] {
        platform::async::spawn(requestVerification(), "[EmailVerificationScreen] request code");
    });
}

QWidget* EmailVerificationScreen::buildPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("VerificationPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    prompt_ = new platform::ui::PlainLabel(panel);
    prompt_->setObjectName(QStringLiteral("VerificationPrompt"));
    prompt_->setWordWrap(true);
    column->addWidget(prompt_);

    // A code reads left to right in every language.
    auto* boxes = new QWidget(panel);
    boxes->setObjectName(QStringLiteral("DigitBoxes"));
    boxes->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretches go between the boxes but not at the ends, so the row fills the panel's width with
    // equal gaps.
    for (int index = 0; index < kDigits; ++index) {
        if (index > 0) {
            row->addStretch();
        }
        row->addWidget(buildDigitField(index));
    }
    column->addWidget(boxes);

    verify_ = makeLoaderButton(panel, {});
    verify_.button->setObjectName(QStringLiteral("VerifyButton"));
    verify_.label->setObjectName(QStringLiteral("VerifyLabel"));
    connect(verify_.button, &QPushButton::clicked, this,
            [this] { platform::async::spawn(submitCode(), "[EmailVerificationScreen] verify"); });
    column->addWidget(verify_.button);
    column->addWidget(buildResendLine());
    return panel;
}

// Creates one box and enters it in boxes_ under its index, which the event filter later recovers
// from the box's position there.
QLineEdit* EmailVerificationScreen::buildDigitField(int index) {
    auto* box = new QLineEdit;
    box->setObjectName(QStringLiteral("DigitBox%1").arg(index));
    box->setFixedSize(kBoxWidth, 56);
    box->setAlignment(Qt::AlignCenter);
    // This only advises an on-screen keyboard; the validator is what keeps other characters out.
    box->setInputMethodHints(Qt::ImhDigitsOnly);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    QFont font = box->font();
    font.setPixelSize(24);
    font.setBold(true);
    box->setFont(font);
    box->installEventFilter(this);
    box->setValidator(new DigitsOnly(box));
    // textEdited reports the user's edits and not setText(), so digits written by the code itself
    // don't move the focus.
    connect(box, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { onChanged(index, text); });
    boxes_[static_cast<std::size_t>(index)] = box;
    return box;
}

QWidget* EmailVerificationScreen::buildResendLine() {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    notReceived_ = new platform::ui::PlainLabel(line);
    notReceived_->setObjectName(QStringLiteral("CodeNotReceived"));
    row->addWidget(notReceived_);

    // The order in which the pages are added matters: setResending() picks the link as page 0 and
    // the sending row as page 1.
    resendState_ = new QStackedWidget(line);
    resendLink_ = linkLabel(resendState_);
    resendLink_->setObjectName(QStringLiteral("ResendLink"));
    connect(resendLink_, &QLabel::linkActivated, this,
            [this] { platform::async::spawn(resend(), "[EmailVerificationScreen] resend"); });
    resendState_->addWidget(resendLink_);
    auto* sending = new QWidget(resendState_);
    auto* sendingRow = new QHBoxLayout(sending);
    sendingRow->setContentsMargins(0, 0, 0, 0);
    sendingRow->setSpacing(6);
    sendingSpinner_ = new platform::ui::CircularSpinner(Qt::gray, 2.0, 16, sending);
    sendingSpinner_->setObjectName(QStringLiteral("SendingSpinner"));
    sendingSpinner_->setFixedSize(16, 16);
    sendingRow->addWidget(sendingSpinner_);
    // The same text in every language.
    sendingText_ = new platform::ui::PlainLabel(QStringLiteral("Sending..."), sending);
    sendingText_->setObjectName(QStringLiteral("SendingText"));
    sendingRow->addWidget(sendingText_);
    resendState_->addWidget(sending);
    // Keeps the stack from growing beyond its hint, so that the stretches at both ends centre the
    // text and link as a group.
    resendState_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(resendState_);
    row->addStretch();
    return line;
}

// Sets texts and colours together, and may be called at any time: before the screen is built it
// does nothing.
void EmailVerificationScreen::retranslate() {
    if (frame_ == nullptr) {
        return;
    }
    const ScreenColors colors = screenColors(this);
    // The title is made by the header callback given to the layout and not by buildPanel(), hence
    // its own check.
    if (title_ != nullptr) {
        title_->setText(t("verifyYourEmail"));
        title_->setStyleSheet(
            QStringLiteral("color: %1; font-size: 38px; font-weight: 600;").arg(cssColor(colors.onHeader)));
    }
    const std::optional<std::string> email =
        services_.auth != nullptr ? services_.auth->state().clientEmail : std::nullopt;
    prompt_->setText(
        shell::I18nContextX::t(this, QStringLiteral("enterVerificationCode"),
                               {{QStringLiteral("email"), QString::fromStdString(email.value_or(""))}}));
    prompt_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(colors.textPrimary)));
    verify_.label->setText(t("verify"));
    styleLoaderButton(verify_, LoaderButtonStyle{48, colors.accent, withAlpha(colors.accent, 0.6), 16});
    verify_.label->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; background: transparent;")
                                     .arg(cssColor(colors.onAccent)));
    notReceived_->setText(t("codeNotRecieved"));
    notReceived_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textPrimary)));
    // The colour is part of the link's rich text, so a new colour needs the text to be built
    // again.
    resendLink_->setText(linkText(colorSpan(t("resendCode"), colors.accent,
                                            QStringLiteral("text-decoration: underline; font-size: 16px;"))));
    sendingText_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.textPrimary)));
    sendingSpinner_->setColor(colors.accent);
    styleBoxes();
}

// The border shows whether a box is filled, so this has to run after each change of a digit as
// well as on a change of colours.
void EmailVerificationScreen::styleBoxes() {
    const ScreenColors colors = screenColors(this);
    for (QLineEdit* box : boxes_) {
        const QColor border = box->text().isEmpty() ? colors.textSecondary : colors.accent;
        box->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 12px; }"
                                          " QLineEdit:focus { border: 2px solid %4; }")
                               .arg(cssColor(colors.textPrimary), cssColor(colors.inputFill),
                                    cssColor(border), cssColor(colors.accent)));
    }
}

// Watches the digit boxes only. Focus events are observed and passed on, whereas a Backspace that
// jumps to the previous box is consumed.
bool EmailVerificationScreen::eventFilter(QObject* watched, QEvent* event) {
    const auto found = std::find(boxes_.begin(), boxes_.end(), watched);
    if (found == boxes_.end()) {
        return QWidget::eventFilter(watched, event);
    }
    const int index = static_cast<int>(found - boxes_.begin());
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (event->type() == QEvent::FocusIn) {
            // The digit a box holds is selected, so that typing replaces it and Backspace clears it. After
            // the click that gave the focus has placed the caret.
            QPointer<QLineEdit> box = boxes_[index];
            QTimer::singleShot(0, box, [box] {
                if (box && box->hasFocus()) {
                    box->selectAll();
                }
            });
        }
        // Runs for focus gained and lost alike, since either can change whether the row as a whole
        // has the focus.
        updateFocus();
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
               boxes_[index]->text().isEmpty() && index > 0) {
        // Backspace in an empty box clears the one before and goes there.
        boxes_[index - 1]->setFocus(Qt::OtherFocusReason);
        // Returning true keeps the key from the empty box. In the first box there is nothing to go
        // back to, so the key takes its normal path; in a filled box the edit itself reaches
        // onChanged() with an empty text.
        setDigit(index - 1, QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int EmailVerificationScreen::focusedBox() const {
    for (int index = 0; index < kDigits; ++index) {
        if (boxes_[index]->hasFocus()) {
            return index;
        }
    }
    return -1;
}

// Collapses the frame while any box has the focus. Qt switches its focus widget before it sends
// the focus events, so going from one box to the next counts as focused throughout and the frame
// doesn't flicker open.
void EmailVerificationScreen::updateFocus() {
    const bool focused = focusedBox() >= 0;
    if (focused != boxFocused_) {
        boxFocused_ = focused;
        frame_->setCollapsed(focused);
    }
}

void EmailVerificationScreen::removeFocus() {
    const int focused = focusedBox();
    if (focused >= 0) {
        boxes_[focused]->clearFocus();
    }
    // clearFocus() normally gets here through the event filter already; a repeated call has no
    // effect, because updateFocus() acts only on a change.
    updateFocus();
}

// One digit is stored and the focus moves right, or leaves the row after the last box. An emptied
// box sends the focus left. Two or more digits come from a paste or from typing beside a digit
// that wasn't selected: "4" followed by "7" in box 1 arrives as "47" and is spread over boxes 1
// and 2.
void EmailVerificationScreen::onChanged(int index, const QString& text) {
    // Set while setDigit() or applyVerificationPaste() writes to the boxes, so that their changes
    // aren't taken for input.
    if (editGuard_) {
        return;
    }
    const QString digits = digitsOf(text);
    if (digits.size() >= 2) {
        applyVerificationPaste(digits, index);
    } else if (digits.size() == 1) {
        setDigit(index, digits);
        if (index + 1 < kDigits) {
            boxes_[index + 1]->setFocus(Qt::OtherFocusReason);
        } else {
            removeFocus();
        }
    } else {
        setDigit(index, QString());
        if (index > 0) {
            boxes_[index - 1]->setFocus(Qt::OtherFocusReason);
        }
    }
}

// An index outside the row is ignored. An empty digit clears the box and puts the caret at 0.
void EmailVerificationScreen::setDigit(int index, const QString& digit) {
    if (index < 0 || index >= kDigits) {
        return;
    }
    editGuard_ = true;
    boxes_[index]->setText(digit);
    boxes_[index]->setCursorPosition(static_cast<int>(digit.size()));
    editGuard_ = false;
    styleBoxes();
}

// Writes one digit to each box from start on and empties the boxes after them, so no digits of an
// earlier code remain behind the new ones. Boxes before start keep theirs, and digits beyond the
// last box are dropped.
void EmailVerificationScreen::applyVerificationPaste(const QString& text, int start) {
    const QString digits = digitsOf(text);
    if (digits.isEmpty()) {
        return;
    }
    const int count = static_cast<int>(digits.size());
    editGuard_ = true;
    // Tracks the last box written, so that clearing begins right after it. Pasting "12" into box 1
    // ends with 2 here, and boxes from 3 on are cleared.
    int last = start - 1;
    for (int offset = 0; offset < count && start + offset < kDigits; ++offset) {
        last = start + offset;
        boxes_[last]->setText(digits.mid(offset, 1));
        boxes_[last]->setCursorPosition(1);
    }
    for (int index = last + 1; index < kDigits; ++index) {
        boxes_[index]->clear();
    }
    editGuard_ = false;
    // Goes to the first box still to be filled: start 1 with two digits gives box 3. When the
    // digits reach or pass the end of the row, the focus leaves it.
    if (start + count < kDigits) {
        boxes_[start + count]->setFocus(Qt::OtherFocusReason);
    } else {
        removeFocus();
    }
    styleBoxes();
}

// An empty box adds nothing, so a result shorter than kDigits means that a digit is missing.
// submitCode() relies on this to find incomplete input.
QString EmailVerificationScreen::code() const {
    QString joined;
    for (const QLineEdit* box : boxes_) {
        joined += box->text();
    }
    return joined;
}

// The boxes are locked along with the button, so the digits on screen stay the ones being
// verified.
void EmailVerificationScreen::setSubmitting(bool submitting) {
    submitting_ = submitting;
    verify_.button->setEnabled(!submitting);
    verify_.loader->setLoading(submitting);
    for (QLineEdit* box : boxes_) {
        box->setEnabled(!submitting);
    }
}

void EmailVerificationScreen::setResending(bool resending) {
    resending_ = resending;
    resendState_->setCurrentIndex(resending ? 1 : 0);
}

// Failures end here, so a caller that awaits this always continues, and resend() can bring its
// link back after a failed request too. It works on a copy of the services because the screen may
// be gone before the answer comes.
QCoro::Task<void> EmailVerificationScreen::requestVerification() {
    const AccountScreenServices services = services_;
    try {
        QCoro::Task<core::models::Json> request = services.auth->requestVerificationCode();
        co_await request;
    } catch (...) {
        // The session holder has shown the notice; the resend link stays.
    }
}

// A second click while a request is running returns at once, without resendFinished. The signal
// follows a failed request as well as a successful one.
QCoro::Task<void> EmailVerificationScreen::resend() {
    auto alive = lifetime_.token();
    if (resending_) {
        co_return;
    }
    setResending(true);
    QCoro::Task<void> request = requestVerification();
    co_await request;
    if (!alive.gone("[EmailVerificationScreen] resend")) {
        setResending(false);
        Q_EMIT resendFinished();
    }
}

// codeSubmitted is sent both when incomplete input is turned down and when an attempt has ended,
// but not when a call is ignored because another is running or the screen isn't built yet.
QCoro::Task<void> EmailVerificationScreen::submitCode() {
    auto alive = lifetime_.token();
    const AccountScreenServices services = services_;
    if (submitting_ || frame_ == nullptr) {
        co_return;
    }
    const QString joined = code();
    if (joined.size() != kDigits) {
        if (services.notify) {
            services.notify(QStringLiteral("error"), t("verificationCodeEnterAllDigits"));
        }
        Q_EMIT codeSubmitted();
        co_return;
    }
    // Comes before the boxes are disabled, because Qt passes the focus on to another widget when
    // the focused one is disabled.
    removeFocus();
    setSubmitting(true);
    try {
        // Read as a number: leading zeros do not travel.
        QCoro::Task<core::models::Json> verifying = services.auth->verifyCode(joined.toLongLong());
        co_await verifying;
        // The screen may have been destroyed during the wait, and the router is looked up through
        // it.
        if (!alive.gone("[EmailVerificationScreen] verify")) {
            if (platform::ui::Router* router = platform::ui::Router::of(this)) {
                router->go(shell::paths::chats);
            }
        }
    } catch (...) {
        // The session holder has shown the notice; the digits stay.
    }
    // Asked a second time because going to the chats may itself have removed this screen. If it is
    // still there, success and failure both unlock the form.
    if (!alive.gone("[EmailVerificationScreen] verify")) {
        setSubmitting(false);
        Q_EMIT codeSubmitted();
    }
}

}  // namespace tandrell::accounts
