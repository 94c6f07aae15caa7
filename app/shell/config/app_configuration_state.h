#pragma once

#include "shell/config/app_locale.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tandrell::shell {

using Json = nlohmann::ordered_json;

// Layout state of the signed-out frame; stored and restored only.
struct OnBoardingLayoutState {
    bool collapse = false;

    std::string toString() const;
    bool operator==(const OnBoardingLayoutState&) const = default;
};

// The application's own configuration: theme choice, interface language, the client's country and the
// API base-URL override.
struct AppConfigurationState {
    OnBoardingLayoutState onBoardingLayoutState;
    std::optional<bool> isDarkMode;
    std::optional<bool> showPermissionTutorial = true;
    std::optional<std::string> languageCode;
    std::optional<std::string> countryCode;
    std::optional<std::string> localeCountryCode;
    std::optional<std::string> apiUrl;

    // No locale while no language is chosen; the region is `localeCountryCode`, else `countryCode`.
    std::optional<AppLocale> appLocale() const;

    // All seven members, absent values as null.
    Json toJson() const;
    // Throws core::models::JsonReadException when the stored object cannot be read.
    static AppConfigurationState fromJson(const Json& json);
    std::string toString() const;

    bool operator==(const AppConfigurationState&) const = default;
};

struct AppConfigurationCodec {
    static Json toJson(const AppConfigurationState& state) { return state.toJson(); }
    static AppConfigurationState fromJson(const Json& json) { return AppConfigurationState::fromJson(json); }
};

}  // namespace tandrell::shell
