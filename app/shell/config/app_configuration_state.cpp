/*
 * Converts the configuration to and from its stored JSON and to readable text. Reading is strict
 * about types: an optional member may be missing or null, but a value of the wrong kind throws,
 * and the onboarding layout is required. As the exception travels outwards, each level adds the
 * key it was reading, and fromJson finally adds the model's name.
 */
#include "shell/config/app_configuration_state.h"

#include "core/models/json_read_exception.h"

namespace tandrell::shell {
namespace {

using core::models::failRead;
using core::models::JsonReadException;

// Treats a missing key and an explicit null alike. The pointer refers into the object, so it is
// valid only as long as that object.
const Json* memberOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

template <class T>
std::optional<T> optionalMember(const Json& object, const char* key, const char* kind,
                                bool (Json::*is)() const noexcept) {
    const Json* value = memberOf(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Checked before get, so that the error names the key and both kinds: a number under
    // "languageCode" is reported as expecting "string".
    if (!(value->*is)()) {
        JsonReadException error(kind, core::models::foundKind(*value));
        error.enterKey(key);
        throw error;
    }
    return value->get<T>();
}

Json orNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json orNull(const std::optional<bool>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string text(const std::optional<std::string>& value) {
    return value ? *value : "null";
}

std::string text(const std::optional<bool>& value) {
    return value ? (*value ? "true" : "false") : "null";
}

// Unlike the optional members, both the layout and its collapse flag must be present.
OnBoardingLayoutState readLayout(const Json& object) {
    const Json* layout = memberOf(object, "onBoardingLayoutState");
    try {
        if (layout == nullptr || !layout->is_object()) {
            // A missing or null layout is reported as a found null.
            failRead("object", layout ? *layout : Json());
        }
        const auto collapse = layout->find("collapse");
        if (collapse == layout->end() || !collapse->is_boolean()) {
            JsonReadException error(
                "bool", collapse == layout->end() ? "missing" : core::models::foundKind(*collapse));
            error.enterKey("collapse");
            throw error;
        }
        return OnBoardingLayoutState{collapse->get<bool>()};
    } catch (JsonReadException& error) {
        // Added after "collapse" has been, so the path is built from the innermost key outwards.
        error.enterKey("onBoardingLayoutState");
        throw;
    }
}

}  // namespace

std::string OnBoardingLayoutState::toString() const {
    return std::string("OnBoardingLayoutState(collapse: ") + (collapse ? "true" : "false") + ")";
}

std::optional<AppLocale> AppConfigurationState::appLocale() const {
    if (!languageCode) {
        return std::nullopt;
    }
    // The region chosen with the language goes before the general country: "en" with region "GB"
    // and country "DE" gives en and GB, and without the region en and DE.
    return AppLocale{*languageCode, localeCountryCode ? localeCountryCode : countryCode};
}

// Absent values are written as null, not left out. fromJson relies on this to tell a state saved
// without a locale region from an older entry that lacks the key.
Json AppConfigurationState::toJson() const {
    Json json = Json::object();
    json["onBoardingLayoutState"] = Json{{"collapse", onBoardingLayoutState.collapse}};
    json["isDarkMode"] = orNull(isDarkMode);
    json["showPermissionTutorial"] = orNull(showPermissionTutorial);
    json["languageCode"] = orNull(languageCode);
    json["countryCode"] = orNull(countryCode);
    json["localeCountryCode"] = orNull(localeCountryCode);
    json["apiUrl"] = orNull(apiUrl);
    return json;
}

AppConfigurationState AppConfigurationState::fromJson(const Json& stored) {
    try {
        if (!stored.is_object()) {
            failRead("object", stored);
        }
        AppConfigurationState state;
        state.onBoardingLayoutState = readLayout(stored);
        const auto isBool = &Json::is_boolean;
        const auto isText = &Json::is_string;
        state.isDarkMode = optionalMember<bool>(stored, "isDarkMode", "bool", isBool);
        state.showPermissionTutorial = optionalMember<bool>(stored, "showPermissionTutorial", "bool", isBool);
        state.languageCode = optionalMember<std::string>(stored, "languageCode", "string", isText);
        state.countryCode = optionalMember<std::string>(stored, "countryCode", "string", isText);
        state.localeCountryCode = optionalMember<std::string>(stored, "localeCountryCode", "string", isText);
        // Earlier versions kept only the country; it was the interface region too.
        if (!stored.contains("localeCountryCode")) {
            // Applies only when the key is missing: {"countryCode": "DE"} alone yields region DE,
            // while an explicit null beside it stays empty.
            state.localeCountryCode = state.countryCode;
        }
        state.apiUrl = optionalMember<std::string>(stored, "apiUrl", "string", isText);
        return state;
    } catch (JsonReadException& error) {
        error.setModelType("AppConfigurationState");
        throw;
    }
}

std::string AppConfigurationState::toString() const {
    return "AppConfigurationState(onBoardingLayoutState: " + onBoardingLayoutState.toString() +
           ", isDarkMode: " + text(isDarkMode) + ", showPermissionTutorial: " + text(showPermissionTutorial) +
           ", languageCode: " + text(languageCode) + ", countryCode: " + text(countryCode) +
           ", localeCountryCode: " + text(localeCountryCode) + ", apiUrl: " + text(apiUrl) + ")";
}

}  // namespace tandrell::shell
