#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace platform::system {
class SecureStore;
}  // namespace platform::system

namespace tandrell::accounts {

// Keys of the secure store that keep the remembered sign-in ("true"/"false", then the e-mail and password).
namespace secure_keys {
inline constexpr const char* kRememberMe = "remember_me";
inline constexpr const char* kSavedEmail = "saved_email";
inline constexpr const char* kSavedPassword = "saved_password";
}  // namespace secure_keys

// The sign-in kept for the next start: the user's "remember me" choice and, while it is on, the e-mail and
// password. The sign-in form and the silent sign-in read it the same way through these functions.
struct RememberedSignIn {
    bool remember = true;  // only a stored "false" switches it off
    QString email;         // empty when none is kept
    QString password;

    // Something to sign in with.
    bool usable() const { return remember && !email.isEmpty() && !password.isEmpty(); }
};

// The choice and, unless it is off, the kept e-mail and password. Failures of the store throw. The store
// must outlive the wait (the shared secure store lives as long as the process).
QCoro::Task<RememberedSignIn> loadRememberedSignIn(platform::system::SecureStore& store);

// Writes the choice; keeps the e-mail and password while it is on and removes them when it is off.
QCoro::Task<void> saveRememberedSignIn(platform::system::SecureStore& store, bool remember, QString email,
                                       QString password);

// The e-mail as a sign-in sends and remembers it: without surrounding spaces, in lower case.
QString signInEmail(const QString& typed);

// Ends the automatic sign-in: the password goes; the choice and the e-mail stay for the form.
QCoro::Task<void> forgetRememberedPassword(platform::system::SecureStore& store);

// The account of `email` is gone: so is its remembered e-mail. The password goes whoever it was kept for.
QCoro::Task<void> forgetRememberedAccount(platform::system::SecureStore& store, QString email);

// After the password of `email` was reset: a sign-in remembered for that very account keeps the new password;
// otherwise, while the choice is on, the form is offered the e-mail and no password is kept. A reset alone
// never starts an automatic sign-in.
QCoro::Task<void> rememberResetPassword(platform::system::SecureStore& store, QString email,
                                        QString newPassword);

}  // namespace tandrell::accounts
