#pragma once

#include "platform/async/lifetime.h"
#include "platform/state/persisted_state_holder.h"
#include "shell/config/app_configuration_state.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrell::core {
class AuthRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

// The persisted holder of the application's configuration under "AppConfigurationCubit". It hands the
// base-URL override to the API facade when it is created and whenever the override changes.
class AppConfigurationCubit
    : public platform::state::PersistedStateHolder<AppConfigurationState, AppConfigurationCodec> {
public:
    static constexpr const char* kStorageKey = "AppConfigurationCubit";
    static constexpr const char* kNoServerCountry = "N.A";

    struct Options {
        std::shared_ptr<platform::state::HydratedStorage> storage;
        // The operating system's primary locale (read at every use); none when it names none (C/POSIX).
        std::function<std::optional<AppLocale>()> deviceLocale;
    };

    // Throws platform::state::StorageMissingError when no store is open.
    explicit AppConfigurationCubit(core::AuthRepository& repository);
    AppConfigurationCubit(core::AuthRepository& repository, Options options);

    void updateDarkMode(bool dark);
    // Sets the interface locale and reports the language with the stored country, without waiting.
    void updateLocale(const AppLocale& locale);
    // Sets the interface locale from the device's, without telling the server.
    void bootstrapLanguageFromDevice(const AppLocale& locale);
    // Resolves the country (server, stored, device) and the language, stores a new country and reports both.
    QCoro::Task<void> syncClientLocaleInfo();
    // A blank or absent text clears the override.
    void updateApiUrl(const std::optional<std::string>& url);
    // Language-and-country reports started without waiting that have not ended yet.
    int pendingReports() const { return *pendingReports_; }

protected:
    void onPublished(const AppConfigurationState& state) override;

private:
    struct Resolved;
    AppConfigurationCubit(core::AuthRepository& repository, Options options, Resolved resolved);
    void setLocale(const AppLocale& locale);
    QCoro::Task<std::optional<std::string>> serverCountry();
    QCoro::Task<void> syncLanguageCountryToBackend(std::optional<std::string> country,
                                                   std::optional<std::string> language);

    core::AuthRepository& repository_;
    std::shared_ptr<platform::state::HydratedStorage> storage_;
    std::function<std::optional<AppLocale>()> deviceLocale_;
    std::optional<std::string> appliedApiUrl_;
    std::shared_ptr<int> pendingReports_ = std::make_shared<int>(0);
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::shell
