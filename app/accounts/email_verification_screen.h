#pragma once

#include "accounts/account_screen_services.h"
#include "accounts/screen_style.h"
#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui
namespace tandrell::shell {
class OnboardingLayout;
}  // namespace tandrell::shell

namespace tandrell::accounts {

// Confirms the e-mail address of a signed-in client at "/email-verification": every opening e-mails a
// six-digit code, which the client types or pastes into six boxes.
class EmailVerificationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDigits = 6;
    static constexpr int kBoxWidth = 48;

    explicit EmailVerificationScreen(AccountScreenServices services, QWidget* parent = nullptr);
    ~EmailVerificationScreen() override;

    // Asks for a new code; a failure has been shown by the session holder.
    QCoro::Task<void> requestVerification();
    // Checks and sends the code, then goes to the chats.
    QCoro::Task<void> submitCode();
    // The tap on the resend link.
    QCoro::Task<void> resend();

    QLineEdit* box(int index) const { return boxes_[static_cast<std::size_t>(index)]; }
    // The index of the box with the keyboard focus; -1 when none has it.
    int focusedBox() const;
    bool boxFocused() const { return boxFocused_; }
    bool submitting() const { return submitting_; }
    bool resending() const { return resending_; }
    QString code() const;
    shell::OnboardingLayout* frame() const { return frame_; }
    QPushButton* verifyButton() const { return verify_.button; }

Q_SIGNALS:
    void codeSubmitted();
    void resendFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPanel();
    QLineEdit* buildDigitField(int index);
    QWidget* buildResendLine();
    void onChanged(int index, const QString& text);
    void setDigit(int index, const QString& digit);
    void applyVerificationPaste(const QString& text, int start);
    void updateFocus();
    void removeFocus();
    void retranslate();
    void styleBoxes();
    void setSubmitting(bool submitting);
    void setResending(bool resending);
    QString t(const char* key) const;

    AccountScreenServices services_;
    std::array<QLineEdit*, kDigits> boxes_{};
    bool boxFocused_ = false;
    bool editGuard_ = false;
    bool submitting_ = false;
    bool resending_ = false;
    shell::OnboardingLayout* frame_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* prompt_ = nullptr;
    LoaderButton verify_;
    QLabel* notReceived_ = nullptr;
    QLabel* resendLink_ = nullptr;
    QLabel* sendingText_ = nullptr;
    platform::ui::CircularSpinner* sendingSpinner_ = nullptr;
    QStackedWidget* resendState_ = nullptr;
    platform::state::Subscription authListener_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
