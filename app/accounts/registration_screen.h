#pragma once

#include "accounts/account_screen_services.h"
#include "accounts/screen_style.h"
#include "accounts/signed_out_rules.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>

class QAction;
class QLabel;
class QVariantAnimation;

namespace tandrell::shell {
class AppFormField;
}  // namespace tandrell::shell

namespace tandrell::accounts {

class AuthDesktopScaffold;

// How long the form takes to fade and slide in when the screen opens.
inline constexpr std::chrono::milliseconds kRegistrationEntrance{600};

// The registration form at "/register": an activation code and a password. The account's e-mail and the
// password become the remembered sign-in, and the login screen signs in with them by itself.
class RegistrationScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationScreen(AccountScreenServices services, QWidget* parent = nullptr,
                                std::chrono::milliseconds entrance = kRegistrationEntrance);
    ~RegistrationScreen() override;

    // Validates and registers.
    QCoro::Task<void> submitRegistration();

    bool busy() const { return busy_; }
    shell::AppFormField* codeField() const { return code_; }
    shell::AppFormField* passwordField() const { return password_; }
    shell::AppFormField* confirmationField() const { return confirmation_; }
    const LoaderButton& registerButton() const { return button_; }
    // The entrance's progress, 0 to 1.
    double entranceProgress() const { return progress_; }

Q_SIGNALS:
    void registrationFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildRegistrationFormStep();
    QWidget* buildSignInFooter();
    shell::AppFormField* passwordInput(QAction** eye, bool* hidden, FieldRule rule);
    void retranslate();
    void updateEyes();
    void setBusy(bool busy);
    void startEntrance();
    void placeForm();
    QString t(const char* key) const;

    AccountScreenServices services_;
    std::chrono::milliseconds entrance_;
    bool busy_ = false;
    bool passwordHidden_ = true;
    bool confirmationHidden_ = true;
    double progress_ = 0;
    AuthDesktopScaffold* scaffold_ = nullptr;
    QWidget* formBox_ = nullptr;
    QWidget* form_ = nullptr;
    shell::AppFormField* code_ = nullptr;
    shell::AppFormField* password_ = nullptr;
    shell::AppFormField* confirmation_ = nullptr;
    QAction* passwordEye_ = nullptr;
    QAction* confirmationEye_ = nullptr;
    LoaderButton button_;
    QLabel* signInPrompt_ = nullptr;
    QLabel* signIn_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
