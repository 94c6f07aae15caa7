#pragma once

#include "shell/i18n/translation_params.h"
#include "shell/i18n/translation_table.h"

#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace tandrell::shell {

class MissingTranslationsError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The loaded translations of one locale: the built-in entries with the locale's server entries over them.
class Translations {
public:
    explicit Translations(TranslationTable map = {}) : map_(std::move(map)) {}

    // The key's text, or the key itself; then the placeholders.
    QString translate(const QString& key, const std::optional<TranslationParams>& args = std::nullopt) const;
    const TranslationTable& map() const { return map_; }

    // Makes `translations` those of `root` and every view below it, which then re-read their texts
    // (platform/ui/language_change.h).
    static void install(QWidget* root, std::shared_ptr<const Translations> translations);
    // The translations of the view context; throws MissingTranslationsError when it has none.
    static const Translations& of(const QWidget* context);
    static std::shared_ptr<const Translations> maybeOf(const QWidget* context);

private:
    TranslationTable map_;
};

// Translation through a view context: its translations, or the built-in table when it has none.
class I18nContextX {
public:
    static QString t(const QWidget* context, const QString& key, const TranslationParams& params = {});
};

// Translation for code without a view: through the root navigator's current context when there is
// one, else the built-in table.
QString tr(const QString& key, const TranslationParams& params = {});

}  // namespace tandrell::shell
