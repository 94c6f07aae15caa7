/*
 * Pins the supported locale list by size, order and names, then passes device locales through
 * LocaleId::parse to the code that relies on the list. TranslationsDelegate::isSupported answers
 * whether a language is known, and resolveSupportedLocale picks the entry to use. The first
 * refuses empty or unknown text, while the second answers such text with en_US.
 */
#include "shell/i18n/supported_locales.h"
#include "core/logging/logger_repository.h"
#include "shell/i18n/translations_delegate.h"

#include <gtest/gtest.h>

#include <set>

namespace tandrell::shell {
namespace {

TEST(SupportedLocalesTest, HoldsTheNinetyNineLocalesInOrder) {
    const auto& list = supportedLocaleList();
    ASSERT_EQ(list.size(), 99u);
    EXPECT_EQ(list.front().locale.toString(), "af_ZA");
    EXPECT_EQ(list.back().locale.toString(), "vi_VN");
    EXPECT_EQ(list[30].locale.toString(), "en_US");
    // Equal keys collapse in the set, so a list of 99 with one repeated locale would leave 98
    // keys.
    std::set<QString> keys;
    for (const LocaleElement& element : list) {
        EXPECT_FALSE(element.locale.countryCode.isEmpty()) << element.toString().toStdString();
        keys.insert(element.locale.toString());
    }
    EXPECT_EQ(keys.size(), 99u) << "each locale once";
    EXPECT_EQ(list.front().toString(), "LocaleElement(locale: af_ZA, name: Afrikaans (South Africa))");
}

TEST(SupportedLocalesTest, NamesThatDepartFromThePlainPattern) {
    const std::pair<const char*, const char*> names[] = {
        {"zh_CN", "Chinese (Simplified, China)"},
        {"zh_HK", "Chinese (Traditional, Hong Kong)"},
        {"zh_TW", "Chinese (Traditional, Taiwan)"},
        {"cs_CZ", "Czech (Czech Republic)"},
        {"fil_PH", "Filipino (Philippines)"},
        {"mk_MK", "Macedonian (North Macedonia)"},
        {"no_NO", "Norwegian (Norway)"},
        {"nb_NO", "Norwegian Bokmål (Norway)"},
        {"ko_KR", "Korean (South Korea)"},
        {"or_IN", "Odia (India)"},
        {"vi_VN", "Vietnamese (Vietnam)"},
        {"bs_BA", "Bosnian (Bosnia and Herzegovina)"},
    };
    for (const auto& [key, name] : names) {
        const auto& list = supportedLocaleList();
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const LocaleElement& e) { return e.locale.toString() == key; });
        // The assertion must stop the test here, because the next line dereferences found and the
        // end iterator has no element.
        ASSERT_NE(found, list.end()) << key;
        EXPECT_EQ(found->name, QString::fromUtf8(name));
    }
}

TEST(SupportedLocalesTest, TheLoaderAcceptsALocaleOfASupportedLanguage) {
    core::LoggerRepository logger([](std::string_view) {});
    const TranslationsDelegate delegate({QStringLiteral("/getLocales")}, logger);
    // Only the language decides: pt_AO passes although the list has no such entry, as its
    // resolution to pt_BR below shows, and iw passes as the older subtag of he.
    const std::pair<const char*, bool> cases[] = {
        {"en", true},  {"pt_AO", true}, {"de_AT", true}, {"iw_IL", true},
        {"fil", true}, {"xx", false},   {"", false},
    };
    for (const auto& [locale, supported] : cases) {
        EXPECT_EQ(delegate.isSupported(LocaleId::parse(locale)), supported) << locale;
    }
}

TEST(SupportedLocalesTest, DeviceLocaleResolution) {
    // Each row falls through the steps in order. For de_LU there is no exact entry, so the first
    // German one, de_AT, is taken ahead of de_CH; xx_FR has no language match either, so the
    // region FR decides.
    const std::pair<const char*, const char*> cases[] = {
        {"de_CH", "de_CH"},  // exact
        {"de_LU", "de_AT"},  // same language: its first entry
        {"pt_AO", "pt_BR"},
        {"iw_IL", "he_IL"},  // deprecated subtag
        {"xx_FR", "fr_FR"},  // same region only
        // Nothing in common: English (United States), not the first entry (Afrikaans).
        {"xx_XX", "en_US"},
        {"", "en_US"},
    };
    for (const auto& [device, expected] : cases) {
        EXPECT_EQ(resolveSupportedLocale(LocaleId::parse(device)).toString(), expected) << device;
    }
}

}  // namespace
}  // namespace tandrell::shell
