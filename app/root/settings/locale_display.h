#pragma once

#include "shell/config/app_locale.h"
#include "shell/i18n/locale_id.h"

#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace tandrell::shell {

// The application's locale of a supported entry's locale.
AppLocale appLocaleOf(const LocaleId& locale);

// The position in supportedLocaleList() of the entry whose locale equals `locale`; none without a match.
std::optional<std::size_t> supportedLocaleIndex(const std::optional<AppLocale>& locale);

// How the settings name a locale: "-" without one; the English name of its supported entry cut before the
// first " (" that follows the first character ("German (Germany)" shows as "German"); without an entry the
// codes joined by "_".
QString localeDisplayName(const std::optional<AppLocale>& locale);

}  // namespace tandrell::shell
