#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tandrell::accounts {

// The field rules of the signed-out forms; each answers with the translation key of its message.
using FieldRule = std::function<std::optional<const char*>(const QString&)>;

inline constexpr int kMinimumPasswordLength = 6;

// Fewer than six characters, empty included: "passwordTooShort".
std::optional<const char*> passwordLengthRule(const QString& password);
// Anything but the exact password text: "passwordsDoNotMatch".
FieldRule confirmationRule(std::function<QString()> password);
// Empty: "emailRequired"; not starting with text@text.text: "enterAValidEmail".
std::optional<const char*> resetEmailRule(const QString& email);
// Empty: the given key.
FieldRule requiredRule(const char* key);
// The rule for a form field of `context`: the message is translated when the rule runs.
std::function<std::optional<QString>(const QString&)> translatedRule(const QWidget* context, FieldRule rule);

}  // namespace tandrell::accounts
