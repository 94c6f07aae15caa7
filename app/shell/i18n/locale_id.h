#pragma once

#include <QtCore/QString>

namespace tandrell::shell {

// An interface locale: a language subtag and an optional region subtag.
struct LocaleId {
    QString languageCode;
    QString countryCode;

    bool operator==(const LocaleId&) const = default;

    // "af_ZA", or the language alone without a region.
    QString toString() const;
    // "af-ZA", the language tag.
    QString languageTag() const;
    // Current forms of deprecated subtags ("iw" -> "he", "BU" -> "MM", ...), language lower case,
    // region upper case.
    LocaleId canonical() const;
    // Reads "de_AT", "de-AT" or "de".
    static LocaleId parse(const QString& text);
};

}  // namespace tandrell::shell
