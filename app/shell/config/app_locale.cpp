/*
 * Turns raw language and region codes, or a Qt locale, into an AppLocale whose deprecated codes
 * are replaced. Locales read from Qt or from the system pass through `of`, which looks up both
 * codes in fixed tables; toQLocale goes back by way of the text form. The tables are built on
 * first use and only read afterwards.
 */
#include "shell/config/app_locale.h"

#include <map>

namespace tandrell::shell {
namespace {

// Deprecated subtags and their preferred values in the language subtag registry.
const std::map<std::string, std::string>& deprecatedLanguages() {
    static const std::map<std::string, std::string> table{
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
        {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"},
        {"cka", "cmr"}, {"cmk", "xch"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"hrr", "jal"},
        {"ibi", "opa"}, {"kgh", "kml"}, {"lcq", "ppr"}, {"mst", "mry"}, {"myt", "mry"}, {"sca", "hle"},
        {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tnf", "prs"}, {"ybd", "rki"}, {"yma", "lrr"}};
    return table;
}

const std::map<std::string, std::string>& deprecatedRegions() {
    static const std::map<std::string, std::string> table{{"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"},
                                                          {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}};
    return table;
}

// One exact, case-sensitive lookup: "iw" gives "he", while "IW" or an unlisted code comes back
// unchanged. No replacement in either table is itself a key, so a single pass is enough.
std::string replaced(const std::map<std::string, std::string>& table, const std::string& code) {
    const auto found = table.find(code);
    return found == table.end() ? code : found->second;
}

}  // namespace

std::string normalizedLanguageCode(const std::string& language) {
    return replaced(deprecatedLanguages(), language);
}

std::string normalizedRegionCode(const std::string& region) {
    return replaced(deprecatedRegions(), region);
}

AppLocale AppLocale::of(std::string language, std::optional<std::string> region) {
    AppLocale locale{normalizedLanguageCode(language), std::nullopt};
    // An empty region counts as none, so toString does not end in a bare underscore.
    if (region && !region->empty()) {
        locale.countryCode = normalizedRegionCode(*region);
    }
    return locale;
}

std::optional<AppLocale> AppLocale::fromQLocale(const QLocale& locale) {
    // The C (POSIX) locale names no language and no region: the caller decides what stands in for it (the
    // interface's language falls back to English; the client's country stays unknown).
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return std::nullopt;
    }
    // A locale can name a language without a territory; the region then stays absent instead of
    // becoming a placeholder code.
    std::optional<std::string> region;
    if (locale.territory() != QLocale::AnyTerritory) {
        region = QLocale::territoryToCode(locale.territory()).toStdString();
    }
    return of(QLocale::languageToCode(locale.language()).toStdString(), region);
}

std::optional<AppLocale> AppLocale::device() {
    return fromQLocale(QLocale::system());
}

QLocale AppLocale::toQLocale() const {
    return QLocale(QString::fromStdString(toString()));
}

std::string AppLocale::toString() const {
    return countryCode ? languageCode + "_" + *countryCode : languageCode;
}

}  // namespace tandrell::shell
