/*
 * Looks texts up by key and fills their placeholders, using the translations that a view finds
 * through its scope. Installing puts a shared table on a root view; later lookups start from a
 * context and turn to the built-in table when no scope holds one. A key missing from an installed
 * table comes back as the key itself.
 */
#include "shell/i18n/translations.h"

#include "platform/ui/language_change.h"
#include "platform/ui/navigator_key.h"
#include "platform/ui/view_scope.h"
#include "shell/i18n/fallback_translations.h"

#include <QtWidgets/QWidget>

namespace tandrell::shell {

namespace {

const QString kScope = QStringLiteral("tandrellTranslations");
using Scope = platform::ui::ViewScope<std::shared_ptr<const Translations>>;

}  // namespace

QString fillPlaceholders(QString text, const TranslationParams& params) {
    for (const auto& [name, value] : params) {
        // Works on the result of the earlier parameters, so a value can bring in a later
        // placeholder: with a = "{b}" and then b = "x", "{a}" becomes "x"; in the other order it
        // ends as "{b}".
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    }
    return text;
}

QString Translations::translate(const QString& key, const std::optional<TranslationParams>& args) const {
    const auto found = map_.find(key);
    const QString text = found == map_.end() ? key : found->second;
    return args ? fillPlaceholders(text, *args) : text;
}

void Translations::install(QWidget* root, std::shared_ptr<const Translations> translations) {
    Scope::provide(root, kScope, std::move(translations));
    // Comes after the new translations are in place, since the views re-read their texts in answer
    // to it.
    platform::ui::announceLanguageChange(root);
}

std::shared_ptr<const Translations> Translations::maybeOf(const QWidget* context) {
    const std::shared_ptr<const Translations>* found = Scope::find(context, kScope);
    // The copy shares ownership, so the caller's table lives on even if another is installed
    // meanwhile.
    return found != nullptr ? *found : nullptr;
}

const Translations& Translations::of(const QWidget* context) {
    // Held by the scope of an ancestor, which outlives the caller's use of the reference.
    const std::shared_ptr<const Translations> found = maybeOf(context);
    if (!found) {
        throw MissingTranslationsError("No translations above this view");
    }
    return *found;
}

QString I18nContextX::t(const QWidget* context, const QString& key, const TranslationParams& params) {
    if (const auto translations = Translations::maybeOf(context)) {
        return translations->translate(key, params);
    }
    return FallbackTranslations::translate(key, params);
}

QString tr(const QString& key, const TranslationParams& params) {
    if (QWidget* context = platform::ui::NavigatorKey::root()->currentContext()) {
        return I18nContextX::t(context, key, params);
    }
    return FallbackTranslations::translate(key, params);
}

}  // namespace tandrell::shell
