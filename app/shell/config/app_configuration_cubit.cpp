/*
 * Keeps the application's configuration and passes its changes on. Each setter copies the current
 * state, alters the copy and publishes it; onPublished then hands the base URL to the repository
 * if it differs from the one last applied. Language and country also go to the server, either in
 * the background after updateLocale or at the end of syncClientLocaleInfo. Failures of these
 * requests are swallowed, so the local state does not depend on the server.
 */
#include "shell/config/app_configuration_cubit.h"

#include "core/api/auth_repository.h"
#include "platform/async/spawn.h"

#include <QString>

namespace tandrell::shell {
namespace {

std::optional<QString> toQString(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

std::shared_ptr<platform::state::HydratedStorage> resolveStorage(
    std::shared_ptr<platform::state::HydratedStorage> given) {
    return given ? std::move(given) : platform::state::HydratedStorageRegistry::require();
}

// Swallows every failure so that the decrement is always reached. The counter is shared, not a
// member reference, so a report may end after the cubit is gone.
QCoro::Task<void> countedReport(QCoro::Task<void> report, std::shared_ptr<int> pending) {
    try {
        co_await report;
    } catch (...) {
    }
    --*pending;
}

}  // namespace

// Carries the store already looked up, so that the base class and storage_ receive the same one
// and the registry is asked at most once.
struct AppConfigurationCubit::Resolved {
    std::shared_ptr<platform::state::HydratedStorage> storage;
};

AppConfigurationCubit::AppConfigurationCubit(core::AuthRepository& repository)
    : AppConfigurationCubit(repository, Options{}) {}

AppConfigurationCubit::AppConfigurationCubit(core::AuthRepository& repository, Options options)
    : AppConfigurationCubit(repository, options, Resolved{resolveStorage(options.storage)}) {}

AppConfigurationCubit::AppConfigurationCubit(core::AuthRepository& repository, Options options,
                                             Resolved resolved)
    : PersistedStateHolder(kStorageKey, AppConfigurationState{}, resolved.storage),
      repository_(repository),
      storage_(std::move(resolved.storage)),
      deviceLocale_(options.deviceLocale ? std::move(options.deviceLocale)
                                         : [] { return AppLocale::device(); }) {
    // The restored (or initial) state replaces whatever was stored, an unreadable entry included.
    platform::state::detail::writeDetached(storage_, kStorageKey, state().toJson());
    // Remembered before any publish, so that a later change of, say, only the dark mode does not
    // set the same URL again.
    appliedApiUrl_ = state().apiUrl;
    repository_.updateBaseUrl(toQString(appliedApiUrl_));
}

void AppConfigurationCubit::onPublished(const AppConfigurationState& next) {
    PersistedStateHolder::onPublished(next);
    if (next.apiUrl != appliedApiUrl_) {
        appliedApiUrl_ = next.apiUrl;
        repository_.updateBaseUrl(toQString(appliedApiUrl_));
    }
}

void AppConfigurationCubit::updateDarkMode(bool dark) {
    AppConfigurationState next = state();
    next.isDarkMode = dark;
    publish(std::move(next));
}

void AppConfigurationCubit::setLocale(const AppLocale& given) {
    // Both fields are taken from the locale that AppLocale::of returns, not from the raw argument.
    const AppLocale locale = AppLocale::of(given.languageCode, given.countryCode);
    AppConfigurationState next = state();
    next.languageCode = locale.languageCode;
    next.localeCountryCode = locale.countryCode;
    publish(std::move(next));
}

void AppConfigurationCubit::updateLocale(const AppLocale& locale) {
    setLocale(locale);
    // Counted before the report is created: a QCoro task starts running when it is called, and its
    // decrement must not come first.
    ++*pendingReports_;
    platform::async::spawn(
        countedReport(syncLanguageCountryToBackend(state().countryCode, state().languageCode),
                      pendingReports_),
        "updateLocale report");
}

void AppConfigurationCubit::bootstrapLanguageFromDevice(const AppLocale& locale) {
    setLocale(locale);
}

void AppConfigurationCubit::updateApiUrl(const std::optional<std::string>& url) {
    std::optional<std::string> trimmed;
    if (url) {
        // Text of blanks only, such as "   ", trims to nothing and leaves the override unset, just
        // like an absent one.
        const QString text = QString::fromStdString(*url).trimmed();
        if (!text.isEmpty()) {
            trimmed = text.toStdString();
        }
    }
    AppConfigurationState next = state();
    next.apiUrl = trimmed;
    publish(std::move(next));
}

QCoro::Task<std::optional<std::string>> AppConfigurationCubit::serverCountry() {
    Json info;
    try {
        info = co_await repository_.getClientGeoInfo();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!info.is_object()) {
        co_return std::nullopt;
    }
    const auto country = info.find("country");
    // The server's placeholder for an unknown country counts as no answer, so the caller falls
    // back to the stored or device country.
    if (country == info.end() || !country->is_string() || country->get<std::string>() == kNoServerCountry) {
        co_return std::nullopt;
    }
    co_return country->get<std::string>();
}

QCoro::Task<void> AppConfigurationCubit::syncClientLocaleInfo() {
    // Taken before the first wait, so that afterwards it can be checked without touching a cubit
    // that may have been destroyed.
    auto alive = lifetime_.token();
    QCoro::Task<std::optional<std::string>> asking = serverCountry();
    std::optional<std::string> country = co_await asking;
    if (alive.gone("syncClientLocaleInfo")) {
        co_return;
    }
    // Read after the wait: a language chosen meanwhile is the one sent.
    // A device without a locale of its own (C/POSIX) gives neither a region nor a language.
    const std::optional<AppLocale> device = deviceLocale_();
    // The first country found wins: with no server answer, "DE" stored and "US" from the device,
    // "DE" is used.
    if (!country) {
        country = state().countryCode;
    }
    if (!country && device) {
        country = device->countryCode;
    }
    std::optional<std::string> language = state().languageCode;
    if (!language && device) {
        language = device->languageCode;
    }
    // Publishes only a real change. A country taken from the state equals it and publishes
    // nothing, while "FR" from the server over a stored "DE" does.
    if (country != state().countryCode) {
        AppConfigurationState next = state();
        next.countryCode = country;
        publish(std::move(next));
    }
    QCoro::Task<void> report = syncLanguageCountryToBackend(country, language);
    co_await report;
}

QCoro::Task<void> AppConfigurationCubit::syncLanguageCountryToBackend(std::optional<std::string> country,
                                                                      std::optional<std::string> language) {
    try {
        co_await repository_.updateClientLanguageCountry(language, country);
    } catch (...) {
        // The report is best effort: no message, no retry.
    }
}

}  // namespace tandrell::shell
