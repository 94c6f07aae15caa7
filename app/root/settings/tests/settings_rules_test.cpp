/*
 * Checks the rules behind the settings as plain functions, with no window or session: the access
 * code, the naming of a locale, the endpoint list with its labels and start choice, and the test
 * for a custom address. The cases stand in tables, and a failure prints the row's name or input
 * while the later rows still run. Expected addresses come from predefinedEndpoints() instead of
 * literals, so the tables hold for whatever hosts the build names. The endpoint tests pass english
 * as the translation function, which makes the expected labels readable.
 */
#include "root/settings/developer_access.h"
#include "root/settings/developer_endpoints.h"
#include "root/settings/locale_display.h"
#include "shell/i18n/supported_locales.h"

#include <gtest/gtest.h>
#include <QtCore/QUrl>

#include <map>

namespace tandrell::shell {
namespace {

// This and the next two accessors fix the order production, testing, tunnel, which the test of the
// predefined endpoints checks by label key. They return references, so the list must outlive the
// call.
const QString& production() {
    return predefinedEndpoints()[0].url;
}
const QString& testing() {
    return predefinedEndpoints()[1].url;
}
const QString& tunnel() {
    return predefinedEndpoints()[2].url;
}

// English labels, parameters filled in as the translations do.
QString english(const QString& key, const TranslationParams& params) {
    static const std::map<QString, QString> texts{
        {"developerProduction", "Production"},
        {"developerTesting", "Testing"},
        {"developerTunnel", "Developer tunnel"},
        {"developerDefaultSuffix", " (default)"},
        {"developerConfiguredDefault", "Configured default"},
        {"developerEnvironmentLine", "Environment: {environment}"},
        {"developerUsingCustomEndpoint", "custom"},
        {"developerUsingPredefinedEndpoint", "predefined"},
        {"developerEndpointLine", "URL: {url}"},
    };
    // An unknown key comes back as its own text, so a missing label shows in the failure message.
    // A known one is filled in: "URL: {url}" with a url parameter becomes "URL: " and the address.
    const auto found = texts.find(key);
    return fillPlaceholders(found != texts.end() ? found->second : key, params);
}

TEST(DeveloperAccessTest, TheTypedCodeIsTrimmedAndMustMatchWhole) {
    struct Case {
        const char* typed;
        std::optional<QString> code;
        bool opens;
    };
    // The near misses rule out a partial comparison: 246811 differs in the last digit, 24681 is a
    // prefix of the code, and 2468100 has the code as its prefix.
    const Case cases[] = {
        {"246810", QStringLiteral("246810"), true},
        {"  246810\t", QStringLiteral("246810"), true},
        {"246811", QStringLiteral("246810"), false},
        {"24681", QStringLiteral("246810"), false},
        {"2468100", QStringLiteral("246810"), false},
        {"", QStringLiteral("246810"), false},
        {"", QString(), false},  // a build with an empty code has no way in
        {"246810", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(developerCodeMatches(QString::fromLatin1(c.typed), c.code), c.opens)
            << c.typed << " against " << c.code.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(LocaleDisplayTest, NamesTheLocaleByItsSupportedEntryOrItsCodes) {
    struct Case {
        std::optional<AppLocale> locale;
        QString shown;
        bool listed;
    };
    // "de_US" joins a known language and a known country, but the pair is not listed, so the codes
    // are shown. "xx" has no country and therefore no underscore.
    const Case cases[] = {
        {AppLocale::of("de", "DE"), QStringLiteral("German"), true},
        {AppLocale::of("en", "US"), QStringLiteral("English"), true},
        {AppLocale::of("de", "US"), QStringLiteral("de_US"), false},
        {AppLocale::of("xx"), QStringLiteral("xx"), false},
        {std::nullopt, QStringLiteral("-"), false},
    };
    for (const Case& c : cases) {
        const std::string label = c.locale ? c.locale->toString() : "none";
        EXPECT_EQ(localeDisplayName(c.locale), c.shown) << label;
        const std::optional<std::size_t> index = supportedLocaleIndex(c.locale);
        EXPECT_EQ(index.has_value(), c.listed) << label;
        // The index is read only when there is one; the entry it points to must convert back to
        // the same locale.
        if (index) {
            EXPECT_EQ(appLocaleOf(supportedLocaleList()[*index].locale), *c.locale) << label;
        }
    }
    // The list's name carries the country, while localeDisplayName shortens the same entry to
    // "German".
    EXPECT_EQ(supportedLocaleList()[*supportedLocaleIndex(AppLocale::of("de", "DE"))].name,
              QStringLiteral("German (Germany)"));
}

TEST(DeveloperEndpointsTest, PredefinedEndpointsAreHttpsHostsOfTheBuildUnderApiPublic) {
    // Stops the test on a wrong size, because the loop below indexes the list up to 2.
    ASSERT_EQ(predefinedEndpoints().size(), 3U);
    const char* keys[] = {"developerProduction", "developerTesting", "developerTunnel"};
    for (std::size_t i = 0; i < 3; ++i) {
        const QUrl url(predefinedEndpoints()[i].url);
        EXPECT_EQ(predefinedEndpoints()[i].labelKey, QLatin1String(keys[i]));
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_EQ(url.path(), QStringLiteral("/api/public"));
    }
}

TEST(DeveloperEndpointsTest, TheSubtitleNamesTheEnvironmentTheKindOfEndpointAndItsUrl) {
    const QString elsewhere = QStringLiteral("https://staging.example.test:8443/api/public");
    struct Case {
        const char* name;
        std::optional<std::string> apiUrl;
        QString configuredDefault;
        QStringList lines;
    };
    // The address in effect is a non-empty override, else the default. The environment line
    // appears only if that address is predefined, while "custom" means that an override exists:
    // the testing server as override gives "Environment: Testing" and still "custom".
    const Case cases[] = {
        {"no override, default is production",
         std::nullopt,
         production(),
         {"Environment: Production", "predefined", "URL: " + production()}},
        {"an empty override counts as none",
         std::string(),
         production(),
         {"Environment: Production", "predefined", "URL: " + production()}},
        {"override is the testing server",
         testing().toStdString(),
         production(),
         {"Environment: Testing", "custom", "URL: " + testing()}},
        {"override matches no endpoint",
         elsewhere.toStdString(),
         production(),
         {"custom", "URL: " + elsewhere}},
        {"default matches no endpoint", std::nullopt, elsewhere, {"predefined", "URL: " + elsewhere}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endpointSubtitleLines(c.apiUrl, c.configuredDefault, english), c.lines) << c.name;
    }
}

TEST(DeveloperEndpointsTest, OptionsPutTheDefaultFirstAndTheRestByLabel) {
    const QString elsewhere = QStringLiteral("http://127.0.0.1:8080/api/public");
    struct Case {
        const char* name;
        QString configuredDefault;
        std::vector<EndpointOption> options;
    };
    // The order is by label and not by list position: after a production default, "Developer
    // tunnel" comes before "Testing", although testing precedes the tunnel in the list. A default
    // outside the list adds a fourth option and takes its own label instead of the suffix.
    const Case cases[] = {
        {"default is production",
         production(),
         {{"Production (default)", production()}, {"Developer tunnel", tunnel()}, {"Testing", testing()}}},
        {"default is the tunnel",
         tunnel(),
         {{"Developer tunnel (default)", tunnel()}, {"Production", production()}, {"Testing", testing()}}},
        {"default matches none",
         elsewhere,
         {{"Configured default", elsewhere},
          {"Developer tunnel", tunnel()},
          {"Production", production()},
          {"Testing", testing()}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(endpointOptions(c.configuredDefault, english), c.options) << c.name;
    }
}

TEST(DeveloperEndpointsTest, TheDialogOpensOnTheOverrideOrInCustomMode) {
    const std::vector<EndpointOption> options = endpointOptions(production(), english);
    struct Case {
        const char* name;
        std::optional<std::string> apiUrl;
        QString url;
        bool custom;
        QString customText;
    };
    // An override outside the list keeps the default as the selected url and puts its address into
    // customText, so switching custom mode off leaves a listed choice.
    const Case cases[] = {
        {"no override", std::nullopt, production(), false, {}},
        {"override of a listed endpoint", testing().toStdString(), testing(), false, {}},
        {"override of another server", "https://other.example.test/api", production(), true,
         "https://other.example.test/api"},
    };
    for (const Case& c : cases) {
        const EndpointChoice choice = initialEndpointChoice(options, c.apiUrl, production());
        EXPECT_EQ(choice.url, c.url) << c.name;
        EXPECT_EQ(choice.custom, c.custom) << c.name;
        EXPECT_EQ(choice.customText, c.customText) << c.name;
    }
}

TEST(DeveloperEndpointsTest, ACustomUrlNeedsASchemeAHostAndHttpsOrTheLoopback) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://api.example.test:8443/api/public", true},
        {"  https://api.example.test/api/public  ", true},
        {"http://127.0.0.1:8080/api/public", true},
        {"http://localhost:8080/api/public", true},
        {"http://[::1]:8080/api/public", true},
        // Plain http elsewhere would carry the bearer token and the remembered password in clear.
        {"http://api.example.test/api/public", false},
        {"http://192.168.1.4:8080/api/public", false},
        {"ftp://api.example.test/api/public", false},
        {"localhost:8080", false},  // parses with "localhost" as its scheme and no host
        {"https://", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAcceptableCustomUrl(QString::fromLatin1(c.text)), c.accepted) << c.text;
    }
}

}  // namespace
}  // namespace tandrell::shell
