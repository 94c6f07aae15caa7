/*
 * Checks the texts of the signed-out forms: a rule answers with a message key, or with nullopt
 * when the text passes. Fixed rules and rule factories share that shape, so translatedRule can
 * wrap either for a form field.
 */
#include "accounts/signed_out_rules.h"

#include "shell/i18n/translations.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace tandrell::accounts {

std::optional<const char*> passwordLengthRule(const QString& password) {
    // size() counts UTF-16 units, so three emoji of two units each already reach six.
    if (password.size() < kMinimumPasswordLength) {
        return "passwordTooShort";
    }
    return std::nullopt;
}

FieldRule confirmationRule(std::function<QString()> password) {
    // The getter runs at each check, so a later edit of the first password is noticed.
    return [password = std::move(password)](const QString& confirmation) -> std::optional<const char*> {
        if (confirmation != password()) {
            return "passwordsDoNotMatch";
        }
        return std::nullopt;
    };
}

std::optional<const char*> resetEmailRule(const QString& email) {
    if (email.isEmpty()) {
        return "emailRequired";
    }
    // Anchored at the start only: whatever follows the dot part is accepted.
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+"));
    if (!pattern.match(email).hasMatch()) {
        return "enterAValidEmail";
    }
    return std::nullopt;
}

FieldRule requiredRule(const char* key) {
    // Keeps the pointer, not the text: the key must outlive the rule, as a string literal does.
    return [key](const QString& text) -> std::optional<const char*> {
        if (text.isEmpty()) {
            return key;
        }
        return std::nullopt;
    };
}

std::function<std::optional<QString>(const QString&)> translatedRule(const QWidget* context, FieldRule rule) {
    // The rule may outlive its widget; the guard is then null and the bare key is returned.
    QPointer<const QWidget> guard(context);
    return [guard, rule = std::move(rule)](const QString& text) -> std::optional<QString> {
        const std::optional<const char*> key = rule(text);
        if (!key) {
            return std::nullopt;
        }
        const QString name = QString::fromLatin1(*key);
        return guard ? shell::I18nContextX::t(guard.data(), name) : name;
    };
}

}  // namespace tandrell::accounts
