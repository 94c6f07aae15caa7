/*
 * Holds the fixed list of interface locales with their English display names and picks the entry
 * that best fits a device's locale. resolveSupportedLocale brings the device's locale to canonical
 * form, then searches the list up to three times: for the exact pair, for the language and for the
 * region. Each search takes the first hit, so the order of the list is part of the result and not
 * just a matter of display. When all of them fail, the answer is English (United States), so a
 * caller always receives a locale from the list.
 */
#include "shell/i18n/supported_locales.h"

#include <algorithm>

namespace tandrell::shell {

// Builds a readable form such as "LocaleElement(locale: af_ZA, name: Afrikaans (South Africa))";
// the locale part uses the underscore form, not the language tag.
QString LocaleElement::toString() const {
    return QStringLiteral("LocaleElement(locale: ") + locale.toString() + QStringLiteral(", name: ") + name +
           QLatin1Char(')');
}

// The list is built once, on the first call, and handed out by reference, so pointers to its
// entries stay valid for the rest of the program. Entries must be in the form LocaleId::canonical
// produces: language in lower case, region in upper case, no deprecated code. An entry written
// "tl_PH" would not be found by its language, because a device's "tl" is turned into "fil" before
// the search. Within a language, the first entry also serves devices whose region is not listed,
// so moving or inserting entries can change what such devices get.
const std::vector<LocaleElement>& supportedLocaleList() {
    // Grouped by language, the languages in the order of their English names.
    static const std::vector<LocaleElement> list = {
        {{QStringLiteral("af"), QStringLiteral("ZA")}, QString::fromUtf8("Afrikaans (South Africa)")},
        {{QStringLiteral("sq"), QStringLiteral("AL")}, QString::fromUtf8("Albanian (Albania)")},
        {{QStringLiteral("am"), QStringLiteral("ET")}, QString::fromUtf8("Amharic (Ethiopia)")},
        {{QStringLiteral("ar"), QStringLiteral("AE")}, QString::fromUtf8("Arabic (United Arab Emirates)")},
        {{QStringLiteral("ar"), QStringLiteral("EG")}, QString::fromUtf8("Arabic (Egypt)")},
        {{QStringLiteral("ar"), QStringLiteral("SA")}, QString::fromUtf8("Arabic (Saudi Arabia)")},
        {{QStringLiteral("hy"), QStringLiteral("AM")}, QString::fromUtf8("Armenian (Armenia)")},
        {{QStringLiteral("as"), QStringLiteral("IN")}, QString::fromUtf8("Assamese (India)")},
        {{QStringLiteral("az"), QStringLiteral("AZ")}, QString::fromUtf8("Azerbaijani (Azerbaijan)")},
        {{QStringLiteral("eu"), QStringLiteral("ES")}, QString::fromUtf8("Basque (Spain)")},
        {{QStringLiteral("be"), QStringLiteral("BY")}, QString::fromUtf8("Belarusian (Belarus)")},
        {{QStringLiteral("bn"), QStringLiteral("BD")}, QString::fromUtf8("Bengali (Bangladesh)")},
        {{QStringLiteral("bn"), QStringLiteral("IN")}, QString::fromUtf8("Bengali (India)")},
        {{QStringLiteral("bs"), QStringLiteral("BA")}, QString::fromUtf8("Bosnian (Bosnia and Herzegovina)")},
        {{QStringLiteral("bg"), QStringLiteral("BG")}, QString::fromUtf8("Bulgarian (Bulgaria)")},
        {{QStringLiteral("my"), QStringLiteral("MM")}, QString::fromUtf8("Burmese (Myanmar)")},
        {{QStringLiteral("ca"), QStringLiteral("ES")}, QString::fromUtf8("Catalan (Spain)")},
        {{QStringLiteral("zh"), QStringLiteral("CN")}, QString::fromUtf8("Chinese (Simplified, China)")},
        {{QStringLiteral("zh"), QStringLiteral("HK")}, QString::fromUtf8("Chinese (Traditional, Hong Kong)")},
        {{QStringLiteral("zh"), QStringLiteral("TW")}, QString::fromUtf8("Chinese (Traditional, Taiwan)")},
        {{QStringLiteral("hr"), QStringLiteral("HR")}, QString::fromUtf8("Croatian (Croatia)")},
        {{QStringLiteral("cs"), QStringLiteral("CZ")}, QString::fromUtf8("Czech (Czech Republic)")},
        {{QStringLiteral("da"), QStringLiteral("DK")}, QString::fromUtf8("Danish (Denmark)")},
        {{QStringLiteral("nl"), QStringLiteral("BE")}, QString::fromUtf8("Dutch (Belgium)")},
        {{QStringLiteral("nl"), QStringLiteral("NL")}, QString::fromUtf8("Dutch (Netherlands)")},
        {{QStringLiteral("en"), QStringLiteral("AU")}, QString::fromUtf8("English (Australia)")},
        {{QStringLiteral("en"), QStringLiteral("CA")}, QString::fromUtf8("English (Canada)")},
        {{QStringLiteral("en"), QStringLiteral("CY")}, QString::fromUtf8("English (Cyprus)")},
        {{QStringLiteral("en"), QStringLiteral("IN")}, QString::fromUtf8("English (India)")},
        {{QStringLiteral("en"), QStringLiteral("GB")}, QString::fromUtf8("English (United Kingdom)")},
        {{QStringLiteral("en"), QStringLiteral("US")}, QString::fromUtf8("English (United States)")},
        {{QStringLiteral("et"), QStringLiteral("EE")}, QString::fromUtf8("Estonian (Estonia)")},
        {{QStringLiteral("fil"), QStringLiteral("PH")}, QString::fromUtf8("Filipino (Philippines)")},
        {{QStringLiteral("fi"), QStringLiteral("FI")}, QString::fromUtf8("Finnish (Finland)")},
        {{QStringLiteral("fr"), QStringLiteral("CA")}, QString::fromUtf8("French (Canada)")},
        {{QStringLiteral("fr"), QStringLiteral("FR")}, QString::fromUtf8("French (France)")},
        {{QStringLiteral("fr"), QStringLiteral("CH")}, QString::fromUtf8("French (Switzerland)")},
        {{QStringLiteral("gl"), QStringLiteral("ES")}, QString::fromUtf8("Galician (Spain)")},
        {{QStringLiteral("ka"), QStringLiteral("GE")}, QString::fromUtf8("Georgian (Georgia)")},
        {{QStringLiteral("de"), QStringLiteral("AT")}, QString::fromUtf8("German (Austria)")},
        {{QStringLiteral("de"), QStringLiteral("DE")}, QString::fromUtf8("German (Germany)")},
        {{QStringLiteral("de"), QStringLiteral("CH")}, QString::fromUtf8("German (Switzerland)")},
        {{QStringLiteral("el"), QStringLiteral("GR")}, QString::fromUtf8("Greek (Greece)")},
        {{QStringLiteral("gu"), QStringLiteral("IN")}, QString::fromUtf8("Gujarati (India)")},
        {{QStringLiteral("he"), QStringLiteral("IL")}, QString::fromUtf8("Hebrew (Israel)")},
        {{QStringLiteral("hi"), QStringLiteral("IN")}, QString::fromUtf8("Hindi (India)")},
        {{QStringLiteral("hu"), QStringLiteral("HU")}, QString::fromUtf8("Hungarian (Hungary)")},
        {{QStringLiteral("is"), QStringLiteral("IS")}, QString::fromUtf8("Icelandic (Iceland)")},
        {{QStringLiteral("id"), QStringLiteral("ID")}, QString::fromUtf8("Indonesian (Indonesia)")},
        {{QStringLiteral("it"), QStringLiteral("IT")}, QString::fromUtf8("Italian (Italy)")},
        {{QStringLiteral("it"), QStringLiteral("CH")}, QString::fromUtf8("Italian (Switzerland)")},
        {{QStringLiteral("ja"), QStringLiteral("JP")}, QString::fromUtf8("Japanese (Japan)")},
        {{QStringLiteral("kn"), QStringLiteral("IN")}, QString::fromUtf8("Kannada (India)")},
        {{QStringLiteral("kk"), QStringLiteral("KZ")}, QString::fromUtf8("Kazakh (Kazakhstan)")},
        {{QStringLiteral("km"), QStringLiteral("KH")}, QString::fromUtf8("Khmer (Cambodia)")},
        {{QStringLiteral("ko"), QStringLiteral("KR")}, QString::fromUtf8("Korean (South Korea)")},
        {{QStringLiteral("ky"), QStringLiteral("KG")}, QString::fromUtf8("Kyrgyz (Kyrgyzstan)")},
        {{QStringLiteral("lo"), QStringLiteral("LA")}, QString::fromUtf8("Lao (Laos)")},
        {{QStringLiteral("lv"), QStringLiteral("LV")}, QString::fromUtf8("Latvian (Latvia)")},
        {{QStringLiteral("lt"), QStringLiteral("LT")}, QString::fromUtf8("Lithuanian (Lithuania)")},
        {{QStringLiteral("mk"), QStringLiteral("MK")}, QString::fromUtf8("Macedonian (North Macedonia)")},
        {{QStringLiteral("ms"), QStringLiteral("MY")}, QString::fromUtf8("Malay (Malaysia)")},
        {{QStringLiteral("ml"), QStringLiteral("IN")}, QString::fromUtf8("Malayalam (India)")},
        {{QStringLiteral("mr"), QStringLiteral("IN")}, QString::fromUtf8("Marathi (India)")},
        {{QStringLiteral("mn"), QStringLiteral("MN")}, QString::fromUtf8("Mongolian (Mongolia)")},
        {{QStringLiteral("ne"), QStringLiteral("NP")}, QString::fromUtf8("Nepali (Nepal)")},
        {{QStringLiteral("no"), QStringLiteral("NO")}, QString::fromUtf8("Norwegian (Norway)")},
        {{QStringLiteral("nb"), QStringLiteral("NO")}, QString::fromUtf8("Norwegian Bokmål (Norway)")},
        {{QStringLiteral("or"), QStringLiteral("IN")}, QString::fromUtf8("Odia (India)")},
        {{QStringLiteral("fa"), QStringLiteral("IR")}, QString::fromUtf8("Persian (Iran)")},
        {{QStringLiteral("pl"), QStringLiteral("PL")}, QString::fromUtf8("Polish (Poland)")},
        {{QStringLiteral("pt"), QStringLiteral("BR")}, QString::fromUtf8("Portuguese (Brazil)")},
        {{QStringLiteral("pt"), QStringLiteral("PT")}, QString::fromUtf8("Portuguese (Portugal)")},
        {{QStringLiteral("pa"), QStringLiteral("IN")}, QString::fromUtf8("Punjabi (India)")},
        {{QStringLiteral("ro"), QStringLiteral("RO")}, QString::fromUtf8("Romanian (Romania)")},
        {{QStringLiteral("ru"), QStringLiteral("RU")}, QString::fromUtf8("Russian (Russia)")},
        {{QStringLiteral("sr"), QStringLiteral("RS")}, QString::fromUtf8("Serbian (Serbia)")},
        {{QStringLiteral("si"), QStringLiteral("LK")}, QString::fromUtf8("Sinhala (Sri Lanka)")},
        {{QStringLiteral("sk"), QStringLiteral("SK")}, QString::fromUtf8("Slovak (Slovakia)")},
        {{QStringLiteral("sl"), QStringLiteral("SI")}, QString::fromUtf8("Slovenian (Slovenia)")},
        {{QStringLiteral("es"), QStringLiteral("AR")}, QString::fromUtf8("Spanish (Argentina)")},
        {{QStringLiteral("es"), QStringLiteral("CL")}, QString::fromUtf8("Spanish (Chile)")},
        {{QStringLiteral("es"), QStringLiteral("CO")}, QString::fromUtf8("Spanish (Colombia)")},
        {{QStringLiteral("es"), QStringLiteral("MX")}, QString::fromUtf8("Spanish (Mexico)")},
        {{QStringLiteral("es"), QStringLiteral("PE")}, QString::fromUtf8("Spanish (Peru)")},
        {{QStringLiteral("es"), QStringLiteral("ES")}, QString::fromUtf8("Spanish (Spain)")},
        {{QStringLiteral("es"), QStringLiteral("US")}, QString::fromUtf8("Spanish (United States)")},
        {{QStringLiteral("sw"), QStringLiteral("KE")}, QString::fromUtf8("Swahili (Kenya)")},
        {{QStringLiteral("sw"), QStringLiteral("TZ")}, QString::fromUtf8("Swahili (Tanzania)")},
        {{QStringLiteral("sv"), QStringLiteral("SE")}, QString::fromUtf8("Swedish (Sweden)")},
        {{QStringLiteral("ta"), QStringLiteral("IN")}, QString::fromUtf8("Tamil (India)")},
        {{QStringLiteral("te"), QStringLiteral("IN")}, QString::fromUtf8("Telugu (India)")},
        {{QStringLiteral("th"), QStringLiteral("TH")}, QString::fromUtf8("Thai (Thailand)")},
        {{QStringLiteral("tr"), QStringLiteral("TR")}, QString::fromUtf8("Turkish (Turkey)")},
        {{QStringLiteral("uk"), QStringLiteral("UA")}, QString::fromUtf8("Ukrainian (Ukraine)")},
        {{QStringLiteral("ur"), QStringLiteral("IN")}, QString::fromUtf8("Urdu (India)")},
        {{QStringLiteral("ur"), QStringLiteral("PK")}, QString::fromUtf8("Urdu (Pakistan)")},
        {{QStringLiteral("uz"), QStringLiteral("UZ")}, QString::fromUtf8("Uzbek (Uzbekistan)")},
        {{QStringLiteral("vi"), QStringLiteral("VN")}, QString::fromUtf8("Vietnamese (Vietnam)")},
    };
    // The names are decoded from UTF-8 because not all of them are plain ASCII, as "Norwegian
    // Bokmål" shows.
    return list;
}

// The order of preference is exact pair, then language, then region. "de_CH" is listed and comes
// back as it is. "de_LU" is not, so the first German entry, "de_AT", is chosen. "cy_GB" has no
// entry for its language, so the region decides and gives "en_GB". "ga_IE" matches neither way and
// ends at "en_US". Language comes before region because a reader is better served by a known
// language from another country than by another language from the same country.
LocaleId resolveSupportedLocale(const LocaleId& device) {
    // Entries are compared letter by letter, so the device's codes must be canonical first:
    // "iw_il" becomes "he_IL" and "tl_PH" becomes "fil_PH", and both then match exactly. Without
    // this step they would miss their entries.
    const LocaleId wanted = device.canonical();
    const std::vector<LocaleElement>& list = supportedLocaleList();
    // Returns the first entry in list order that satisfies the condition, or null when there is
    // none. The pointer leads into the static list, so it outlives this call. Each search passes
    // its own lambda, which is why the parameter is generic.
    const auto first = [&](auto matches) -> const LocaleElement* {
        const auto found = std::find_if(list.begin(), list.end(), matches);
        return found == list.end() ? nullptr : &*found;
    };
    // Both fields must be equal here. A device locale without a region cannot match, since each
    // listed entry has one: "en" alone goes on to the language search.
    const LocaleElement* match = first([&](const LocaleElement& e) { return e.locale == wanted; });
    if (match == nullptr && !wanted.languageCode.isEmpty()) {
        // The first entry of the language wins, whatever the device's region: "en" and "en_NZ"
        // both give "en_AU", and "pt_AO" gives "pt_BR". The region is not weighed again among the
        // entries of that language.
        match = first([&](const LocaleElement& e) { return e.locale.languageCode == wanted.languageCode; });
    }
    // Reached only when no entry shares the language. The check for an empty region keeps a device
    // without one from matching a language-only entry, should the list ever gain such an entry.
    if (match == nullptr && !wanted.countryCode.isEmpty()) {
        // Where a region has several languages, list order decides: "rm_CH" gives "fr_CH", because
        // French (Switzerland) stands before the German and Italian entries for that country, and
        // "nn_NO" gives "no_NO" rather than "nb_NO".
        match = first([&](const LocaleElement& e) { return e.locale.countryCode == wanted.countryCode; });
    }
    // Nothing in common: English (United States), not whatever happens to come first in the list.
    return match != nullptr ? match->locale : LocaleId{QStringLiteral("en"), QStringLiteral("US")};
}

}  // namespace tandrell::shell
