// Device report and locale endpoints.
#include "endpoint_families.h"

namespace tandrell::testkit {

// The handlers keep a pointer to the store, so it must outlive the router's use of them.
void registerDeviceEndpoints(ApiRouter& router, ApiStore& store) {
    auto* s = &store;
    router.add("POST", "/updateClientLanguageCountry", [s](const ApiCall& c) {
        Account& account = *s->account(*c.clientId);
        // A missing or non-string value is stored as an empty string, yet the reply echoes the
        // JSON as received: a country of 5 clears the account's country and comes back as 5.
        const Json language = c.body.value("language", Json());
        const Json country = c.body.value("country", Json());
        account.language =
            language.is_string() ? QString::fromStdString(language.get<std::string>()) : QString();
        account.country =
            country.is_string() ? QString::fromStdString(country.get<std::string>()) : QString();
        return ApiReply::data(Json{{"language", language}, {"country", country}});
    });
    router.add("GET", "/getClientGeoInfo", [](const ApiCall&) {
        return ApiReply::data(Json{{"country", "DE"}, {"countryCode", "DE"}, {"timezone", "Europe/Berlin"}});
    });
    router.add("POST", "/updateDevice", [s](const ApiCall& c) {
        // Replaces the whole device record, so nothing from an earlier report is merged in.
        s->account(*c.clientId)->device =
            Json{{"deviceId", c.text("deviceId").toStdString()}, {"info", c.member("info")}};
        return ApiReply::data(Json{{"updated", true}});
    });
}

}  // namespace tandrell::testkit
