#pragma once

#include <QLocale>

#include <optional>
#include <string>

namespace tandrell::shell {

// A language with an optional region, both as normalised codes (deprecated subtags replaced by their
// current ones: "iw" is "he", region "DD" is "DE").
struct AppLocale {
    std::string languageCode;
    std::optional<std::string> countryCode;

    static AppLocale of(std::string language, std::optional<std::string> region = {});
    // None for the C (POSIX) locale, which names no language and no region.
    static std::optional<AppLocale> fromQLocale(const QLocale& locale);
    // The operating system's primary locale; none when it names none.
    static std::optional<AppLocale> device();
    QLocale toQLocale() const;
    // "de_DE", or "de" without a region.
    std::string toString() const;

    bool operator==(const AppLocale&) const = default;
};

std::string normalizedLanguageCode(const std::string& language);
std::string normalizedRegionCode(const std::string& region);

}  // namespace tandrell::shell
