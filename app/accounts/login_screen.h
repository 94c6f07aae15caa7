#pragma once

#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace platform::system {
class SecureStore;
}  // namespace platform::system
namespace tandrell::core {
class ConnectivityService;
class LoggerRepository;
}  // namespace tandrell::core
namespace tandrell::shell {
class AppFormField;
class ConditionalLoader;
}  // namespace tandrell::shell

namespace tandrell::accounts {

class AuthCubit;
class AuthDesktopScaffold;

// The wait between filling the form from the remembered sign-in and signing in by itself.
inline constexpr std::chrono::milliseconds kAutoLoginDelay{300};

struct LoginScreenServices {
    AuthCubit* auth = nullptr;
    core::ConnectivityService* connectivity = nullptr;
    platform::system::SecureStore* secureStore = nullptr;
    core::LoggerRepository* logger = nullptr;
    // Shows a notice (type, message).
    std::function<void(const QString&, const QString&)> notify;
    std::chrono::milliseconds autoLoginDelay = kAutoLoginDelay;
};

// The sign-in form at "/login": e-mail, password, remember-me, links to reset and registration. Fills
// itself from the remembered sign-in and, when asked by the route, signs in by itself.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(LoginScreenServices services, bool autoLogin, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // The route shows the screen again with new extra data; true after false loads the sign-in again.
    void setAutoLogin(bool autoLogin);
    bool autoLogin() const { return autoLogin_; }

    // Validates, checks the network, signs in, remembers the choice and routes.
    QCoro::Task<void> handleLogin();

    bool busy() const { return busy_; }
    bool rememberMe() const { return rememberMe_; }
    bool passwordHidden() const { return passwordHidden_; }
    shell::AppFormField* emailField() const { return email_; }
    shell::AppFormField* passwordField() const { return password_; }
    QPushButton* loginButton() const { return loginButton_; }
    shell::ConditionalLoader* loginLoader() const { return loader_; }
    QCheckBox* rememberBox() const { return rememberBox_; }
    // Flips the password between hidden and shown; a remembered password that was not typed here stays
    // hidden.
    void togglePasswordVisibility();

Q_SIGNALS:
    void savedCredentialsLoaded();
    void loginFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> loadSavedCredentials();
    void followKeptRoute();
    QCoro::Task<void> persistCredentialChoice(QString email, QString password);
    QWidget* buildForm();
    QWidget* buildFooter();
    // Every text of the screen, in the language and the colours of the moment.
    void retranslate();
    void setBusy(bool busy);
    void setRememberMe(bool on);
    void updatePasswordIcon();
    void navigate(const QString& path, bool replaceStack);
    QString t(const char* key) const;

    LoginScreenServices services_;
    bool autoLogin_ = false;
    bool busy_ = false;
    bool passwordHidden_ = true;
    bool rememberMe_ = true;
    // The password field holds the remembered password, not one typed here.
    bool passwordRemembered_ = false;
    AuthDesktopScaffold* scaffold_ = nullptr;
    shell::AppFormField* email_ = nullptr;
    shell::AppFormField* password_ = nullptr;
    QLabel* rememberText_ = nullptr;
    QLabel* resetLine_ = nullptr;
    QLabel* loginLabel_ = nullptr;
    QLabel* signUpPrompt_ = nullptr;
    QLabel* signUp_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    shell::ConditionalLoader* loader_ = nullptr;
    QAction* eye_ = nullptr;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
