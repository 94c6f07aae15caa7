/*
 * Splits locale text into a language and a region, brings both to their current codes and joins
 * them again. parse keeps letter case and deprecated codes as written, so locales from different
 * sources compare reliably only after canonical.
 */
#include "shell/i18n/locale_id.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace tandrell::shell {

QString LocaleId::toString() const {
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QString LocaleId::languageTag() const {
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('-') + countryCode;
}

// Case is folded before the lookup because the keys have a fixed case: "IW_dd" becomes "he_DE".
// Unlisted codes get only the case change. Unlike AppLocale's table, this one also maps "tl" to
// "fil".
LocaleId LocaleId::canonical() const {
    static const QHash<QString, QString> languages = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
    };
    static const QHash<QString, QString> regions = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    const QString language = languageCode.toLower();
    const QString region = countryCode.toUpper();
    return LocaleId{languages.value(language, language), regions.value(region, region)};
}

LocaleId LocaleId::parse(const QString& text) {
    QStringList parts = text.trimmed().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    // Empty text, or separators alone, leaves both fields empty.
    LocaleId id;
    if (!parts.isEmpty()) {
        id.languageCode = parts.takeFirst();
    }
    // A script subtag (four letters) sits between language and region.
    if (!parts.isEmpty() && parts.front().size() == 4) {
        // "zh-Hant-TW" loses "Hant", which leaves "TW" as the region.
        parts.removeFirst();
    }
    if (!parts.isEmpty()) {
        id.countryCode = parts.front();
    }
    return id;
}

}  // namespace tandrell::shell
