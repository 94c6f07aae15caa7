/*
 * Checks how the configuration holder restores, changes, stores and reports the application's
 * settings, and how locale codes are read and normalised. The fixture gives each test its own
 * in-memory storage, a server double as the configured API address and a device locale the test
 * can replace. A test seeds storage and sets the device locale first, then builds the holder with
 * make(), because the restored state is expected as soon as the holder exists. Results are read
 * from three places: the holder's state, the stored object and the requests that reached the
 * server.
 */
#include "api_harness.h"
#include "core/api/env_config.h"

#include <QTemporaryFile>
#include "platform/state/memory_hydrated_storage.h"
#include "shell/config/app_configuration_cubit.h"
#include "testing/support/wait_for.h"

namespace tandrell::shell {
namespace {

using platform::state::MemoryHydratedStorage;
using tandrell::testkit::ApiReply;

class AppConfigurationTest : public core::testkit::ApiHarness {
protected:
    // The base set-up comes first because the server's address goes into the environment file. The
    // file is closed before it is loaded, so that the buffered line is on disk when EnvConfig
    // reads it by name. Clearing the client's override last makes the client use that configured
    // default.
    void SetUp() override {
        ApiHarness::SetUp();
        defaultUrl = server.baseUrl();
        // The configured default is the double; an override points elsewhere.
        ASSERT_TRUE(env.open());
        env.write("API_URL=" + defaultUrl.toUtf8() + "\n");
        env.close();
        core::EnvConfig::load(env.fileName());
        client.updateBaseUrl(std::nullopt);
    }

    // The locale callback reads `device` when it is called, not when the holder is made, so the
    // fixture must outlive the holder. Storage is shared, which lets a test inspect it while the
    // holder is alive.
    std::unique_ptr<AppConfigurationCubit> make() {
        AppConfigurationCubit::Options options;
        options.storage = storage;
        options.deviceLocale = [this] {
            return device;
        };
        return std::make_unique<AppConfigurationCubit>(repository, options);
    }
    // The stored object once the holder's writes have landed.
    Json stored() {
        // This wait only proves that the key exists, which a seeded object satisfies at once.
        // Waiting for a further write under another key is what gives the holder's own earlier
        // writes time to land.
        EXPECT_TRUE(waitUntil([&] { return storage->read("AppConfigurationCubit").has_value(); }));
        tandrell::testkit::waitFor(storage->write("flush", Json()));
        return storage->read("AppConfigurationCubit").value_or(Json());
    }
    // The body of the newest language and country report, or none before the first one, so it can
    // serve as a polling condition.
    std::optional<Json> lastReport() {
        const auto reports = server.requestsTo("/updateClientLanguageCountry");
        if (reports.empty()) {
            return std::nullopt;
        }
        return reports.back().json;
    }

    // EnvConfig is set through static calls and outlives the fixture; clearing it keeps this
    // test's server address out of the next test.
    void TearDown() override { core::EnvConfig::clear(); }

    // Held as a member because QTemporaryFile deletes its file when destroyed.
    QTemporaryFile env;
    QString defaultUrl;
    std::optional<AppLocale> device = AppLocale::of("en", "GB");
    std::shared_ptr<MemoryHydratedStorage> storage = std::make_shared<MemoryHydratedStorage>();
};

// With nothing seeded, the holder starts from the default state and still writes it out. Absent
// values must appear as explicit nulls, and since Json is an ordered type, the comparison also
// depends on the order of the members.
TEST_F(AppConfigurationTest, FirstStartStoresTheInitialStateWithAllSevenMembers) {
    const auto cubit = make();
    EXPECT_EQ(cubit->state(), AppConfigurationState{});
    EXPECT_EQ(cubit->state().showPermissionTutorial, true);
    EXPECT_EQ(stored(), Json::parse(R"({"onBoardingLayoutState":{"collapse":false},"isDarkMode":null,
        "showPermissionTutorial":true,"languageCode":null,"countryCode":null,"localeCountryCode":null,"apiUrl":null})"));
    EXPECT_EQ(
        cubit->state().toString(),
        "AppConfigurationState(onBoardingLayoutState: OnBoardingLayoutState(collapse: false), isDarkMode: "
        "null, showPermissionTutorial: true, languageCode: null, countryCode: null, localeCountryCode: null, "
        "apiUrl: null)");
}

// One stored object and the state it must produce. The name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct RestoreCase {
    const char* name;
    const char* stored;
    AppConfigurationState expected;
};

class AppConfigurationRestore : public AppConfigurationTest,
                                public ::testing::WithParamInterface<RestoreCase> {};

// The second check reads back what storage holds afterwards: a migrated object must give the same
// state again, and a discarded one must have been replaced by a readable default.
TEST_P(AppConfigurationRestore, ReadsMigratesOrDiscards) {
    storage->seed("AppConfigurationCubit", Json::parse(GetParam().stored));
    const auto cubit = make();
    EXPECT_EQ(cubit->state(), GetParam().expected) << cubit->state().toString();
    EXPECT_EQ(AppConfigurationState::fromJson(stored()), GetParam().expected);
}

// Starts from the default state, where showPermissionTutorial is true, so a case must reset that
// member when its JSON leaves it out.
AppConfigurationState with(std::function<void(AppConfigurationState&)> change) {
    AppConfigurationState state;
    change(state);
    return state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppConfigurationRestore,
    ::testing::Values(
        RestoreCase{"legacyCountryMigrates",
                    R"({"onBoardingLayoutState":{"collapse":true},"countryCode":"AT"})", with([](auto& s) {
                        s.onBoardingLayoutState.collapse = true;
                        // A missing member reads as absent, not as the default true.
                        s.showPermissionTutorial.reset();
                        s.countryCode = "AT";
                        // Without a localeCountryCode key the region is taken from countryCode,
                        // "AT". The next case has the key with an explicit null, and there the
                        // region stays absent.
                        s.localeCountryCode = "AT";
                    })},
        RestoreCase{
            "nullRegionStays",
            R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"AT","localeCountryCode":null,
                        "showPermissionTutorial":false,"isDarkMode":true})",
            with([](auto& s) {
                s.countryCode = "AT";
                s.showPermissionTutorial = false;
                s.isDarkMode = true;
            })},
        RestoreCase{"missingLayoutDiscarded", R"({"isDarkMode":true})", AppConfigurationState{}},
        RestoreCase{"darkModeTextDiscarded",
                    R"({"onBoardingLayoutState":{"collapse":false},"isDarkMode":"yes"})",
                    AppConfigurationState{}},
        RestoreCase{"notAnObject", R"([1,2])", AppConfigurationState{}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored object is read where it is: a member nested as deep as the library's own parser allows is
// never copied (a copy recurses once per level).
TEST(AppConfigurationStateRead, ReadsTheStoredObjectInPlace) {
    Json stored = Json::parse(R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"AT"})");
    // The parsed temporary is moved into place, so the test itself makes no deep copy of the
    // 100,000 nested arrays. The member is also unknown to the state and must simply be ignored.
    stored["fromALaterVersion"] = Json::parse(std::string(100'000, '[') + std::string(100'000, ']'));
    const AppConfigurationState state = AppConfigurationState::fromJson(stored);
    EXPECT_EQ(state.countryCode, "AT");
    EXPECT_EQ(state.localeCountryCode, "AT");
}

TEST_F(AppConfigurationTest, ApiUrlOverrideReachesTheClientAndBlankClearsIt) {
    storage->seed(
        "AppConfigurationCubit",
        Json::parse(R"({"onBoardingLayoutState":{"collapse":false},"apiUrl":"http://127.0.0.1:1"})"));
    // A stored override has to reach the client during construction, without any call to
    // updateApiUrl.
    const auto cubit = make();
    EXPECT_EQ(client.baseUrl(), QStringLiteral("http://127.0.0.1:1"));

    // Surrounding spaces are trimmed before the address is stored and applied.
    cubit->updateApiUrl("  " + defaultUrl.toStdString() + "  ");
    EXPECT_EQ(cubit->state().apiUrl, defaultUrl.toStdString());
    EXPECT_EQ(client.baseUrl(), defaultUrl);

    // The client's override is changed behind the holder's back; an unchanged URL does not touch it again.
    client.updateBaseUrl(QStringLiteral("http://127.0.0.1:2"));
    cubit->updateApiUrl(defaultUrl.toStdString());
    EXPECT_EQ(client.baseUrl(), QStringLiteral("http://127.0.0.1:2"));

    // Only spaces means no override: both the state and the client drop it, and the client is back
    // on its configured default. Clearing a second time with nullopt changes nothing.
    cubit->updateApiUrl("   ");
    EXPECT_FALSE(cubit->state().apiUrl.has_value());
    EXPECT_FALSE(client.baseUrlOverride().has_value());
    cubit->updateApiUrl(std::nullopt);
    EXPECT_FALSE(cubit->state().apiUrl.has_value());
}

TEST_F(AppConfigurationTest, UpdateLocaleSendsTheLanguageWithTheStoredCountry) {
    signIn();
    storage->seed(
        "AppConfigurationCubit",
        Json::parse(
            R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"AT","localeCountryCode":null})"));
    const auto cubit = make();
    // The chosen region and the client's country are separate: "DE" goes into localeCountryCode,
    // while the report still carries the stored country "AT".
    cubit->updateLocale(AppLocale::of("de", "DE"));
    EXPECT_EQ(cubit->state().languageCode, "de");
    EXPECT_EQ(cubit->state().localeCountryCode, "DE");
    EXPECT_EQ(cubit->state().appLocale(), AppLocale::of("de", "DE"));
    ASSERT_TRUE(waitUntil([&] { return lastReport().has_value(); }));
    EXPECT_EQ(*lastReport(), Json::parse(R"({"language":"de","country":"AT"})"));

    // A locale without a region clears the earlier "DE", so appLocale falls back to countryCode
    // and gives "fr_AT".
    cubit->updateLocale(AppLocale::of("fr"));
    EXPECT_FALSE(cubit->state().localeCountryCode.has_value());
    EXPECT_EQ(cubit->state().appLocale(), AppLocale::of("fr", "AT"));
    // Waits out the second report, so that none is pending when the holder is destroyed.
    EXPECT_TRUE(waitUntil([&] { return cubit->pendingReports() == 0; }));
}

TEST_F(AppConfigurationTest, LocaleCodesAreNormalised) {
    const auto cubit = make();
    // The locale is built directly, without `of`, so the old codes reach the holder unchanged and
    // it has to normalise them itself.
    cubit->bootstrapLanguageFromDevice(AppLocale{"iw", "DD"});
    EXPECT_EQ(cubit->state().languageCode, "he");
    EXPECT_EQ(cubit->state().localeCountryCode, "DE");
    EXPECT_EQ(AppLocale::of("in", "BU"), (AppLocale{"id", "MM"}));
    EXPECT_TRUE(server.requestsTo("/updateClientLanguageCountry").empty());
}

TEST(AppLocaleRead, ASystemLocaleWithoutALanguageNamesNone) {
    EXPECT_EQ(AppLocale::fromQLocale(QLocale::c()), std::nullopt);
    EXPECT_EQ(AppLocale::fromQLocale(QLocale(QStringLiteral("de_AT"))), AppLocale::of("de", "AT"));
    EXPECT_EQ(AppLocale::fromQLocale(QLocale(QLocale::Hebrew, QLocale::Israel)), AppLocale::of("he", "IL"));
}

// One synchronisation: the server's geographic answer, the stored object and the device locale go
// in; the resulting country and the reported body come out. The device locale stands last with a
// default, so that most cases can leave it out.
struct SyncCase {
    const char* name;
    std::optional<Json> geo;  // none: the endpoint fails
    const char* stored;
    std::optional<std::string> expectedCountry;
    Json report;
    // The device's locale as the system names it.
    std::optional<AppLocale> device = AppLocale::of("en", "GB");
};

class LocaleSync : public AppConfigurationTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(LocaleSync, ResolvesCountryAndLanguage) {
    signIn();
    const SyncCase& c = GetParam();
    if (c.geo) {
        answer("/getClientGeoInfo", ApiReply::data(*c.geo));
    } else {
        answer("/getClientGeoInfo", ApiReply::message(500, QStringLiteral("down")));
    }
    storage->seed("AppConfigurationCubit", Json::parse(c.stored));
    // Set before make(), so the holder cannot see the fixture's default locale first.
    device = c.device;
    const auto cubit = make();
    tandrell::testkit::waitFor(cubit->syncClientLocaleInfo());
    EXPECT_EQ(cubit->state().countryCode, c.expectedCountry);
    // There is no polling here: the future from syncClientLocaleInfo may complete only after the
    // report has reached the server.
    ASSERT_TRUE(lastReport().has_value());
    EXPECT_EQ(*lastReport(), c.report);
}

// A usable server country wins over the stored one, "PL" over "AT". When the request fails, the
// stored "AT" comes before the device's "GB". The device's region is used when the answer is "N.A"
// or not text and nothing is stored; if the device names none either, the report sends null. The
// language is the stored one, else the device's.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleSync,
    ::testing::Values(
        SyncCase{"notAvailableFallsToDevice", Json{{"country", "N.A"}},
                 R"({"onBoardingLayoutState":{"collapse":false}})", "GB",
                 Json{{"language", "en"}, {"country", "GB"}}},
        SyncCase{"serverCountryWins", Json{{"country", "PL"}},
                 R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"AT","languageCode":"de"})",
                 "PL", Json{{"language", "de"}, {"country", "PL"}}},
        SyncCase{"failureUsesStored", std::nullopt,
                 R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"AT"})", "AT",
                 Json{{"language", "en"}, {"country", "AT"}}},
        SyncCase{"countryNotText", Json{{"country", 5}}, R"({"onBoardingLayoutState":{"collapse":false}})",
                 "GB", Json{{"language", "en"}, {"country", "GB"}}},
        // A system on the C (POSIX) locale names no region: no country is stored or claimed.
        SyncCase{"cLocaleNamesNoCountry", Json{{"country", "N.A"}},
                 R"({"onBoardingLayoutState":{"collapse":false},"languageCode":"en"})", std::nullopt,
                 Json{{"language", "en"}, {"country", nullptr}}, AppLocale::fromQLocale(QLocale::c())}),
    [](const auto& info) { return std::string(info.param.name); });

// The failed requests must not leave the future open, and the country still resolves to the
// device's "GB".
TEST_F(AppConfigurationTest, SyncCompletesWhenTheServerIsUnreachable) {
    const auto cubit = make();
    cubit->updateApiUrl("http://127.0.0.1:1");
    tandrell::testkit::waitFor(cubit->syncClientLocaleInfo());
    EXPECT_EQ(cubit->state().countryCode, "GB");
}

}  // namespace
}  // namespace tandrell::shell
