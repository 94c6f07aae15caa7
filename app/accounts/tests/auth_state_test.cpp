/*
 * Checks how AuthState is written to JSON, read back, printed and compared. Most tests start from
 * fullState() or a default AuthState, send it through toJson() or fromJson(), and compare the
 * result with an expected state or exact text. The access and refresh tokens take part in equality
 * and show as *** in the printed form, but never reach the stored JSON. Input that can't be
 * represented has to end in JsonReadException rather than a partly filled state.
 */
#include "accounts/auth_state.h"
#include "core/models/json_read_exception.h"

#include "core/util/tests/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tandrell::accounts {
namespace {

// All three token values contain the word "secret", so one search of an output finds a leak of any
// of them. The creation time is UTC with whole milliseconds, so it is written back as the very
// text it was parsed from.
AuthState fullState() {
    AuthState state;
    state.isLoggedIn = true;
    state.accessToken = "access-secret";
    state.refreshToken = "refresh-secret";
    state.isEmailVerified = true;
    state.clientId = 12;
    state.clientName = "Ann";
    state.clientEmail = "ann@example.test";
    state.profilePicture = core::models::ProfilePicturePayload{};
    state.profilePicture->uploadedFileName = "up.jpg";
    state.profilePicture->originalFileName = "me.jpg";
    state.profilePicture->fileUrl = "/files/up.jpg";
    state.createdAt = core::DateTime::parseIso8601("2024-03-01T10:00:00.000Z");
    core::models::PushMessageToken token;
    token.token = "push-secret";
    token.type = "desktop";
    state.localPushMessageTokens.push_back(token);
    state.isDeveloper = true;
    return state;
}

TEST(AuthStateTest, StoredJsonRoundTripsEverythingButTheTokens) {
    const AuthState state = fullState();
    const Json json = state.toJson();
    EXPECT_FALSE(json.contains("accessToken"));
    EXPECT_FALSE(json.contains("refreshToken"));
    EXPECT_NE(json.dump().find("push-secret"), std::string::npos) << "push tokens keep their own JSON";
    EXPECT_EQ(json.dump().find("access-secret"), std::string::npos);

    // The stored JSON has no access or refresh token, so reading it can only give a state with
    // both unset. Without these resets the comparison would fail, since equality counts the
    // tokens.
    AuthState expected = state;
    expected.accessToken.reset();
    expected.refreshToken.reset();
    EXPECT_EQ(AuthState::fromJson(json), expected);
    EXPECT_EQ(json.at("createdAt"), "2024-03-01T10:00:00.000Z");
}

// The stored form, byte for byte: earlier versions wrote and read exactly this text.
TEST(AuthStateTest, StoredFormIsTheTextEarlierVersionsWrote) {
    // The comparison is on text, so the order of the keys matters as much as the values. The push
    // token's isPushKit and deviceId are written too, as false and null, although fullState()
    // never sets them.
    EXPECT_EQ(
        fullState().toJson().dump(),
        R"({"isLoggedIn":true,"isEmailVerified":true,"clientId":12,"clientName":"Ann",)"
        R"("clientEmail":"ann@example.test","profilePicture":{"uploadedFileName":"up.jpg",)"
        R"("originalFileName":"me.jpg","fileUrl":"/files/up.jpg"},"createdAt":"2024-03-01T10:00:00.000Z",)"
        R"("localPushMessageTokens":[{"token":"push-secret","type":"desktop","isPushKit":false,)"
        R"("deviceId":null}],"isDeveloper":true})");
    EXPECT_EQ(AuthState{}.toJson().dump(),
              R"({"isLoggedIn":false,"isEmailVerified":false,"clientId":null,"clientName":null,)"
              R"("clientEmail":null,"profilePicture":null,"createdAt":null,"localPushMessageTokens":[],)"
              R"("isDeveloper":false})");
}

TEST(AuthStateTest, AbsentValuesAreWrittenAsNull) {
    const Json json = AuthState{}.toJson();
    // A missing key and a null value are different results here: the first stops the test with the
    // key's name, the second is what the stored form requires.
    for (const char* key : {"clientId", "clientName", "clientEmail", "profilePicture", "createdAt"}) {
        ASSERT_TRUE(json.contains(key)) << key;
        EXPECT_TRUE(json.at(key).is_null()) << key;
    }
    EXPECT_EQ(json.at("localPushMessageTokens"), Json::array());
}

TEST(AuthStateTest, TextFormNamesEveryFieldAndHidesTokens) {
    const std::string text = fullState().toString();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("AuthState(isLoggedIn: true, accessToken: ***, refreshToken: ***, ", 0), 0u) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(text.find("isDeveloper: true)"), std::string::npos) << text;
    // An unset token prints as null, not ***, so the text still tells whether a token was there.
    EXPECT_NE(AuthState{}.toString().find("accessToken: null"), std::string::npos);
}

// A missing member and a null one both give the default: a null name reads as no name, a null
// token list as an empty one. 12.0 and 12.9 both read as 12.
TEST(AuthStateTest, ReadsWithDefaultsAndTruncatesNumbers) {
    struct Case {
        const char* json;
        AuthState expected;
    };
    AuthState twelve;
    twelve.clientId = 12;
    AuthState signedIn;
    signedIn.isLoggedIn = true;
    const Case cases[] = {
        {R"({})", AuthState{}},
        {R"({"clientId": 12.0})", twelve},
        {R"({"clientId": 12.9, "clientName": null})", twelve},
        {R"({"isLoggedIn": true, "localPushMessageTokens": null})", signedIn},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuthState::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

// "clientId" takes any number, cut toward zero, as long as the result fits 64 bits; anything else fails
// the read, so the holder starts from its initial state instead of holding an undefined value.
TEST(AuthStateTest, ClientIdReadsEveryNumberThatFitsAndFailsTheRest) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* clientId;
        std::optional<std::int64_t> expected;  // none: the read fails
    };
    // The limits are uneven: -2^63 is the lowest 64-bit value and fits, while 2^63 is one above
    // the highest and must fail, whether written as an integer or with an exponent.
    // 18446744073709551615 fits only an unsigned 64-bit integer, so converting it unchecked would
    // wrap to -1.
    const Case cases[] = {
        {"12", 12},
        {"12.9", 12},
        {"-12.9", -12},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"-9.2233720368547758e18", kMin},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9.2233720368547758e18", std::nullopt},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
    };
    for (const auto& c : cases) {
        // The number is spliced in as raw text so that the parser itself decides between an
        // integer and a floating-point value, as it does for stored input.
        const Json json = Json::parse(std::string(R"({"isLoggedIn": true, "clientId": )") + c.clientId + "}");
        if (c.expected) {
            EXPECT_EQ(AuthState::fromJson(json).clientId, c.expected) << c.clientId;
        } else {
            EXPECT_THROW(AuthState::fromJson(json), core::models::JsonReadException) << c.clientId;
        }
    }
}

// New York repeats 01:00-01:59 local on 2024-11-03 (05:00-06:59 UTC).
TEST(AuthStateTest, CreatedAtReadsBackAsTheSameInstantEvenInARepeatedHour) {
    // Declared before any time is converted, because the expected offsets hold only in this zone.
    core::testkit::ScopedTimeZone zone("America/New_York");
    constexpr std::int64_t kFirstHalfPastOne = 1730611800LL * 1'000'000;  // 2024-11-03T05:30:00Z
    constexpr std::int64_t kHour = 3600LL * 1'000'000;
    struct Case {
        core::DateTime createdAt;
        const char* stored;
    };
    // The first two instants are an hour apart yet both show 01:30 on a local clock; only the
    // offset, -04:00 or -05:00, separates them once stored. The third is the same instant as the
    // second, but kept as UTC and so written with Z.
    const Case cases[] = {
        {core::DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne, false),
         "2024-11-03T01:30:00.000-04:00"},
        {core::DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne + kHour, false),
         "2024-11-03T01:30:00.000-05:00"},
        {core::DateTime::fromMicrosecondsSinceEpoch(kFirstHalfPastOne + kHour, true),
         "2024-11-03T06:30:00.000Z"},
    };
    for (const auto& c : cases) {
        AuthState state;
        state.createdAt = c.createdAt;
        const Json json = state.toJson();
        EXPECT_EQ(json.at("createdAt"), c.stored);
        EXPECT_EQ(AuthState::fromJson(json), state) << c.stored;
    }
    // Written by earlier versions: local wall-clock text reads as local time, "Z" as UTC, as before.
    const auto old =
        AuthState::fromJson(Json::parse(R"({"createdAt": "2024-03-01T10:00:00.000"})")).createdAt;
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isUtc());
    EXPECT_EQ(old->civil().hour, 10);
    EXPECT_TRUE(
        AuthState::fromJson(Json::parse(R"({"createdAt": "2024-03-01T10:00:00Z"})")).createdAt->isUtc());
}

TEST(AuthStateTest, MemberOfTheWrongKindFailsTheWholeRead) {
    // Each text is valid JSON, so the failure comes from fromJson() and not from the parser. The
    // list covers wrong kinds, an unreadable date, a push token without its token value, and a
    // root that is not an object.
    for (const char* json :
         {R"({"isLoggedIn": "yes"})", R"({"clientId": "12"})", R"({"clientName": 5})",
          R"({"createdAt": "yesterday"})", R"({"localPushMessageTokens": {}})",
          R"({"localPushMessageTokens": [{"type": "desktop"}]})", R"({"profilePicture": "x"})", R"([])"}) {
        EXPECT_THROW(AuthState::fromJson(Json::parse(json)), core::models::JsonReadException) << json;
    }
}

TEST(AuthStateTest, EqualityAndHashCoverEveryField) {
    const AuthState base = fullState();
    EXPECT_EQ(base.hash(), fullState().hash());
    AuthState changed = base;
    // The list keeps its length and only a value inside its element changes, so equality and hash
    // must look into the elements to notice.
    changed.localPushMessageTokens.front().type = "other";
    EXPECT_NE(changed, base);
    EXPECT_NE(changed.hash(), base.hash());
    // Start again from base, so that the missing refresh token is the only difference in the next
    // comparison.
    changed = base;
    changed.refreshToken.reset();
    EXPECT_NE(changed, base);
}

}  // namespace
}  // namespace tandrell::accounts
