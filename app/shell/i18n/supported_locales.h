#pragma once

#include "shell/i18n/locale_id.h"

#include <vector>

namespace tandrell::shell {

// One interface locale the application offers, with its English name.
struct LocaleElement {
    LocaleId locale;
    QString name;

    bool operator==(const LocaleElement&) const = default;
    // LocaleElement(locale: af_ZA, name: Afrikaans (South Africa))
    QString toString() const;
};

// The 99 interface locales in their fixed order, built on first use.
const std::vector<LocaleElement>& supportedLocaleList();

// The supported locale for a device locale: the same language and region, else the first with the
// same language, else the first with the same region, else English (United States).
LocaleId resolveSupportedLocale(const LocaleId& device);

}  // namespace tandrell::shell
