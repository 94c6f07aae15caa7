/*
 * Converts between the app's locale and the entries of supportedLocaleList(), and derives the name
 * shown for a locale from its entry.
 */
#include "root/settings/locale_display.h"

#include "shell/i18n/supported_locales.h"

namespace tandrell::shell {

AppLocale appLocaleOf(const LocaleId& locale) {
    std::optional<std::string> region;
    // An empty country code becomes an absent region; supportedLocaleIndex() turns an absent one
    // back into an empty string, so a locale with only a language can match its entry.
    if (!locale.countryCode.isEmpty()) {
        region = locale.countryCode.toStdString();
    }
    return AppLocale::of(locale.languageCode.toStdString(), region);
}

std::optional<std::size_t> supportedLocaleIndex(const std::optional<AppLocale>& locale) {
    if (!locale) {
        return std::nullopt;
    }
    const QString language = QString::fromStdString(locale->languageCode);
    const QString region = QString::fromStdString(locale->countryCode.value_or(std::string()));
    const std::vector<LocaleElement>& list = supportedLocaleList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].locale.languageCode == language && list[i].locale.countryCode == region) {
            return i;
        }
    }
    return std::nullopt;
}

QString localeDisplayName(const std::optional<AppLocale>& locale) {
    if (!locale) {
        return QStringLiteral("-");
    }
    const std::optional<std::size_t> index = supportedLocaleIndex(locale);
    if (!index) {
        return QString::fromStdString(locale->toString());
    }
    const QString name = supportedLocaleList()[*index].name;
    // indexOf() gives -1 when there is no bracket, so such a name stays whole.
    const qsizetype cut = name.indexOf(QStringLiteral(" ("));
    return cut > 0 ? name.left(cut) : name;
}

}  // namespace tandrell::shell
