#pragma once

#include "accounts/account_screen_services.h"
#include "accounts/screen_style.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace tandrell::shell {
class AppFormField;
}  // namespace tandrell::shell

namespace tandrell::accounts {

class AuthDesktopScaffold;

// The two-step password reset at "/reset-password": the server e-mails a code to the address, then the code
// and a new password set it.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordScreen(AccountScreenServices services, QWidget* parent = nullptr);
    ~ResetPasswordScreen() override;

    // Runs the current step: requests the code, or sets the new password.
    QCoro::Task<void> handleStepContinue();
    // Back to the first step while nothing runs.
    void handleStepCancel();

    int currentStep() const { return step_; }
    bool busy() const { return busy_; }
    shell::AppFormField* emailField() const { return fields_[0]; }
    shell::AppFormField* codeField() const { return fields_[1]; }
    shell::AppFormField* newPasswordField() const { return fields_[2]; }
    shell::AppFormField* confirmationField() const { return fields_[3]; }
    const LoaderButton& continueButton() const { return continue_; }
    QPushButton* backButton() const { return back_; }

Q_SIGNALS:
    void stepFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildStepper();
    QWidget* buildStepHeader(int index);
    void buildFields(QWidget* first, QWidget* second);
    void retranslate();
    void showStep();
    void setBusy(bool busy);
    void submitFromKeyboard();
    QString t(const char* key) const;

    AccountScreenServices services_;
    int step_ = 0;
    bool busy_ = false;
    AuthDesktopScaffold* scaffold_ = nullptr;
    std::array<shell::AppFormField*, 4> fields_{};
    std::array<QLabel*, 2> stepBadges_{};
    std::array<QLabel*, 2> stepTitles_{};
    std::array<QWidget*, 2> stepContents_{};
    QLabel* hint_ = nullptr;
    LoaderButton continue_;
    QPushButton* back_ = nullptr;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
