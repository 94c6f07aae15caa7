/*
 * Keeps a sign-in between runs as three separate entries of a secure store, reached through
 * awaited calls. Loading reads the choice first and the e-mail and password only count while it is
 * on; saving, forgetting and the follow-up to a reset rewrite those same entries. Accounts are
 * compared through one normalised form of the e-mail, so case and outer spaces make no difference.
 */
#include "accounts/remembered_sign_in.h"

#include <optional>

#include "platform/system/secure_store.h"

namespace tandrell::accounts {
namespace {

QString key(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

QCoro::Task<RememberedSignIn> loadRememberedSignIn(platform::system::SecureStore& store) {
    RememberedSignIn kept;
    // All three asked at once: the store answers each right after the one before, with no wait between.
    // When the choice is not to remember, the e-mail and password read are dropped unused.
    QCoro::Task<std::optional<QString>> readRemember = store.read(key(secure_keys::kRememberMe));
    QCoro::Task<std::optional<QString>> readEmail = store.read(key(secure_keys::kSavedEmail));
    QCoro::Task<std::optional<QString>> readPassword = store.read(key(secure_keys::kSavedPassword));
    const std::optional<QString> remember = co_await readRemember;
    // An empty optional differs from any string, so a store that was never written gives true;
    // only the exact text "false" gives false.
    kept.remember = remember != QStringLiteral("false");
    if (!kept.remember) {
        co_return kept;
    }
    const std::optional<QString> email = co_await readEmail;
    const std::optional<QString> password = co_await readPassword;
    kept.email = email.value_or(QString());
    kept.password = password.value_or(QString());
    co_return kept;
}

QCoro::Task<void> saveRememberedSignIn(platform::system::SecureStore& store, bool remember, QString email,
                                       QString password) {
    // The choice is stored before the rest: if a later step throws after "false" was written,
    // loading already returns no e-mail or password, whatever is still in the store.
    QCoro::Task<void> choice = store.write(key(secure_keys::kRememberMe),
                                           remember ? QStringLiteral("true") : QStringLiteral("false"));
    co_await choice;
    if (remember) {
        QCoro::Task<void> writeEmail = store.write(key(secure_keys::kSavedEmail), email);
        co_await writeEmail;
        QCoro::Task<void> writePassword = store.write(key(secure_keys::kSavedPassword), password);
        co_await writePassword;
    } else {
        QCoro::Task<void> removeEmail = store.remove(key(secure_keys::kSavedEmail));
        co_await removeEmail;
        QCoro::Task<void> removePassword = store.remove(key(secure_keys::kSavedPassword));
        co_await removePassword;
    }
}

// "  ANN " becomes "ann". Spaces inside the text stay, and a blank input gives an empty string.
QString signInEmail(const QString& typed) {
    return typed.trimmed().toLower();
}

QCoro::Task<void> forgetRememberedPassword(platform::system::SecureStore& store) {
    QCoro::Task<void> removePassword = store.remove(key(secure_keys::kSavedPassword));
    co_await removePassword;
}

QCoro::Task<void> forgetRememberedAccount(platform::system::SecureStore& store, QString email) {
    QCoro::Task<std::optional<QString>> readEmail = store.read(key(secure_keys::kSavedEmail));
    const std::optional<QString> kept = co_await readEmail;
    // Both sides are normalised because the saving function stores the e-mail as it was passed.
    if (kept && signInEmail(*kept) == signInEmail(email)) {
        QCoro::Task<void> removeEmail = store.remove(key(secure_keys::kSavedEmail));
        co_await removeEmail;
    }
    QCoro::Task<void> removePassword = forgetRememberedPassword(store);
    co_await removePassword;
}

QCoro::Task<void> rememberResetPassword(platform::system::SecureStore& store, QString email,
                                        QString newPassword) {
    QCoro::Task<RememberedSignIn> loading = loadRememberedSignIn(store);
    const RememberedSignIn kept = co_await loading;
    const QString account = signInEmail(email);
    // A kept e-mail without a password fails usable(), so even the matching account takes the path
    // below and gets no new password stored.
    if (kept.usable() && signInEmail(kept.email) == account) {
        QCoro::Task<void> writePassword = store.write(key(secure_keys::kSavedPassword), newPassword);
        co_await writePassword;
        co_return;
    }
    // A blank e-mail must not overwrite the kept one. With the choice off, only the password
    // removal below runs.
    if (kept.remember && !account.isEmpty()) {
        QCoro::Task<void> writeEmail = store.write(key(secure_keys::kSavedEmail), account);
        co_await writeEmail;
    }
    QCoro::Task<void> removePassword = forgetRememberedPassword(store);
    co_await removePassword;
}

}  // namespace tandrell::accounts
