#include "accounts/auth_state.h"
#include "core/models/json_read_exception.h"

#include <gtest/gtest.h>

namespace tandrell::accounts {
namespace {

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

    AuthState expected = state;
    expected.accessToken.reset();
    expected.refreshToken.reset();
    EXPECT_EQ(AuthState::fromJson(json), expected);
    EXPECT_EQ(json.at("createdAt"), "2024-03-01T10:00:00.000Z");
}

// The stored form, byte for byte: earlier versions wrote and read exactly this text.
TEST(AuthStateTest, StoredFormIsTheTextEarlierVersionsWrote) {
    EXPECT_EQ(fullState().toJson().dump(),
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
    for (const char* key : {"clientId", "clientName", "clientEmail", "profilePicture", "createdAt"}) {
        ASSERT_TRUE(json.contains(key)) << key;
        EXPECT_TRUE(json.at(key).is_null()) << key;
    }
    EXPECT_EQ(json.at("localPushMessageTokens"), Json::array());
}

TEST(AuthStateTest, TextFormNamesEveryFieldAndHidesTokens) {
    const std::string text = fullState().toString();
    EXPECT_EQ(text.rfind("AuthState(isLoggedIn: true, accessToken: <present>, refreshToken: <present>, ", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(text.find("isDeveloper: true)"), std::string::npos) << text;
    EXPECT_NE(AuthState{}.toString().find("accessToken: null"), std::string::npos);
}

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

TEST(AuthStateTest, MemberOfTheWrongKindFailsTheWholeRead) {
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
    changed.localPushMessageTokens.front().type = "other";
    EXPECT_NE(changed, base);
    EXPECT_NE(changed.hash(), base.hash());
    changed = base;
    changed.refreshToken.reset();
    EXPECT_NE(changed, base);
}

}  // namespace
}  // namespace tandrell::accounts
