// Every operation's request shape and result shaping, against the API double's real endpoints.
#include "api_harness.h"
#include "core/api/api_exceptions.h"
#include "core/api/result_shape.h"

namespace tandrell::core::testkit {
namespace {

using models::CallStatus;
using models::Json;
using models::PushMessageToken;
using tandrell::testkit::ApiReply;
using tandrell::testkit::RecordedRequest;

// One part of a multipart body as the server double must have received it. A plain field has no
// file name and an empty content type; a file part has both.
struct ExpectedPart {
    QString name;
    std::optional<QString> fileName;
    QString contentType;
    QByteArray bytes;
};

// One row of a request table: the repository call to make and the single HTTP request it must
// produce. When parts is set, json is not looked at.
struct ShapeCase {
    const char* label;
    std::function<QCoro::Task<>(AuthRepository&)> call;
    QByteArray method;
    QString path;
    std::string json;                                // exact body text; empty: no JSON body
    std::optional<std::vector<ExpectedPart>> parts;  // multipart bodies
};

// Gives a call with any result type the one signature that the tables hold. T has to be written
// out at each use, as it cannot be deduced from a lambda passed for a std::function parameter.
template <class T>
std::function<QCoro::Task<>(AuthRepository&)> op(std::function<QCoro::Task<T>(AuthRepository&)> call) {
    // The coroutine reads the captured call from the closure, not from its own frame, so the
    // std::function made here must live until the task has finished. The tables see to that: they
    // stay in scope while each row is run to its end.
    return [call](AuthRepository& repository) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>) {
            co_await call(repository);
        } else {
            (void)co_await call(repository);
        }
    };
}

// Starts each test with one signed-in client, one conversation holding one message, and one call.
// Tests refer to these by the stored ids and by "call-1".
class AuthRepositoryTest : public ApiHarness {
protected:
    void SetUp() override {
        // The base class starts the server double, whose store the following lines fill, so it has
        // to come first.
        ApiHarness::SetUp();
        // signIn also puts both tokens into the session, so the requests of the tests go out
        // authenticated. Its account and password are the ones the login rows use.
        clientId = signIn();
        // 77 is the agent's id; the presence check later marks that same agent as present in this
        // conversation.
        conversation = server.store().addConversation(QStringLiteral("Support"), {clientId}, {77});
        message = server.store()
                      .addMessage(conversation, Json{{"content", "hello there"},
                                                     {"createdAt", "2026-01-02T03:04:05.000Z"},
                                                     {"messageType", "text"}})
                      .id;
        server.store().addCall(QStringLiteral("call-1"), clientId, conversation, QStringLiteral("Agent"));
    }

    void expectShape(const ShapeCase& c) {
        SCOPED_TRACE(c.label);
        // Drops what set-up or an earlier row left behind, so the count below sees this call
        // alone.
        server.clearRequests();
        run(c.call(repository));
        // Exactly one request means that no token refresh or repeat slipped in; ASSERT also leaves
        // the function before an empty list would be indexed.
        ASSERT_EQ(server.requests().size(), 1u);
        const RecordedRequest& sent = server.requests()[0];
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, c.path);
        if (c.parts) {
            // Only the start is compared, as the boundary after it is not fixed by the row.
            EXPECT_TRUE(sent.header("Content-Type")->startsWith("multipart/form-data; boundary="));
            // Parts are compared by position, so their order counts, and equal sizes keep the loop
            // inside both lists.
            ASSERT_EQ(sent.parts.size(), c.parts->size());
            for (std::size_t i = 0; i < c.parts->size(); ++i) {
                const auto& want = (*c.parts)[i];
                EXPECT_EQ(sent.parts[i].name, want.name) << i;
                EXPECT_EQ(sent.parts[i].fileName, want.fileName) << i;
                EXPECT_EQ(sent.parts[i].contentType, want.contentType) << i;
                EXPECT_EQ(sent.parts[i].bytes, want.bytes) << i;
            }
        } else {
            // The body is compared as text, not as parsed JSON, so member order and spacing count
            // too. An empty json demands an empty body, and the content type is then left
            // unchecked.
            EXPECT_EQ(sent.body.toStdString(), c.json);
            if (!c.json.empty()) {
                EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
            }
        }
    }

    std::string id(int value) const { return std::to_string(value); }

    int clientId = 0;
    int conversation = 0;
    int message = 0;
};

// Rows also show where the wire differs from the call: resetPassword takes the new password before
// the code but sends the code first, and a missing country goes out as an explicit null instead of
// being left out.
TEST_F(AuthRepositoryTest, AccountPushAndDeviceRequests) {
    // The pair shows the optional device id: "dev-1" is written as deviceId, while nullopt leaves
    // the member out altogether.
    const PushMessageToken withDevice{{}, "tok-1", "windows", false, "dev-1"};
    const PushMessageToken withoutDevice{{}, "tok-2", "windows", true, std::nullopt};
    const ShapeCase cases[] = {
        {"login", op<models::LoginResponse>([](auto& r) { return r.login("ann@example.test", "pw"); }),
         "POST", "/login", R"({"username":"ann@example.test","password":"pw"})"},
        {"register", op<Json>([](auto& r) { return r.registerAccount("123456", "pw2"); }), "POST",
         "/register", R"({"password":"pw2","activationCode":"123456"})"},
        {"verifyCode", op<Json>([](auto& r) { return r.verifyCode(48213); }), "POST", "/verifyCode",
         R"({"type":"email","code":48213})"},
        {"requestVerificationCode", op<Json>([](auto& r) { return r.requestVerificationCode(); }), "POST",
         "/requestVerificationCode", R"({"type":"email"})"},
        {"requestPasswordReset", op<Json>([](auto& r) { return r.requestPasswordReset("ann@example.test"); }),
         "POST", "/requestPasswordReset", R"({"email":"ann@example.test"})"},
        {"resetPassword",
         op<Json>([](auto& r) { return r.resetPassword("ann@example.test", "new-pw", "654321"); }), "POST",
         "/resetPassword",
         R"({"email":"ann@example.test","passwordResetCode":"654321","newPassword":"new-pw"})"},
        {"getClient", op<models::GetClientResponse>([](auto& r) { return r.getClient(); }), "GET",
         "/getClient", ""},
        {"updateClientProfilePicture", op<Json>([](auto& r) { return r.updateClientProfilePicture("JPG"); }),
         "POST", "/updateClientProfilePicture", "",
         std::vector<ExpectedPart>{
             {"profilePicture", QStringLiteral("profile_cropped.jpg"), "image/jpeg", "JPG"}}},
        {"getPushMessageTokens",
         op<std::vector<PushMessageToken>>([](auto& r) { return r.getPushMessageTokens(); }), "GET",
         "/getPushMessageTokens", ""},
        {"setPushMessageTokens", op<std::vector<PushMessageToken>>([&](auto& r) {
             return r.setPushMessageTokens({withDevice, withoutDevice}, std::vector<std::string>{"old-1"});
         }),
         "POST", "/setPushMessageTokens",
         R"({"pushMessageTokens":[{"token":"tok-1","type":"windows","isPushKit":false,"deviceId":"dev-1"},)"
         R"({"token":"tok-2","type":"windows","isPushKit":true}],"removeTokens":["old-1"]})"},
        {"setPushMessageTokens without removals", op<std::vector<PushMessageToken>>([&](auto& r) {
             // An empty removal list leaves removeTokens out of the body; compare the row above,
             // where one entry produces the array.
             return r.setPushMessageTokens({withoutDevice}, std::vector<std::string>{});
         }),
         "POST", "/setPushMessageTokens",
         R"({"pushMessageTokens":[{"token":"tok-2","type":"windows","isPushKit":true}]})"},
        {"updateClientLanguageCountry",
         op<Json>([](auto& r) { return r.updateClientLanguageCountry("de", std::nullopt); }), "POST",
         "/updateClientLanguageCountry", R"({"language":"de","country":null})"},
        {"getClientGeoInfo", op<Json>([](auto& r) { return r.getClientGeoInfo(); }), "GET",
         "/getClientGeoInfo", ""},
        {"updateDevice", op<Json>([](auto& r) {
             return r.updateDevice("dev-1", Json{{"os", "linux"}});
         }),
         "POST", "/updateDevice", R"({"deviceId":"dev-1","info":{"os":"linux"}})"},
        {"deleteAccount", op<platform::http::Response>([](auto& r) { return r.deleteAccount(); }), "GET",
         "/deleteAccount", ""},
    };
    // Rows run in table order against one account and store, so effects carry over from row to
    // row. deleteAccount stands last, since signed-in rows before it need the account; keep new
    // rows above it.
    for (const auto& c : cases) {
        expectShape(c);
    }
}

// Some paths carry a different name from the method: forwardChatMessage posts to
// /forwardClientChatMessage and muteConversation to /muteClientConversation, for example.
TEST_F(AuthRepositoryTest, RealtimeAndChatRequests) {
    const std::string conv = id(conversation);
    const std::string msg = id(message);
    const QString convText = QString::number(conversation);
    // The first member is left empty, yet both copies sent below must arrive under the part name
    // "files[]".
    platform::http::FilePart file{{}, QStringLiteral("shot.png"), QStringLiteral("image/png"), "PNG", {}};
    const ShapeCase cases[] = {
        {"getChatServiceHost", op<std::optional<std::string>>([](auto& r) { return r.getChatServiceHost(); }),
         "GET", "/getChatServiceHost", ""},
        {"getChatConnectToken", op<std::string>([](auto& r) { return r.getChatConnectToken(); }), "GET",
         "/getChatConnectToken", ""},
        {"getChatSubscriptionToken",
         op<std::string>([&](auto& r) { return r.getChatSubscriptionToken("chat:" + conv); }), "POST",
         "/getChatSubscriptionToken", R"({"channel":"chat:)" + conv + R"("})"},
        {"getChatSubscriptionTokenMap", op<std::map<std::string, std::string>>([&](auto& r) {
             return r.getChatSubscriptionTokenMap({"chat:" + conv, "chat:call:x"});
         }),
         "POST", "/getChatSubscriptionTokenMap", R"({"channels":["chat:)" + conv + R"(","chat:call:x"]})"},
        {"getPresenceInfo",
         op<AuthRepository::PresenceAnswers>([&](auto& r) { return r.getPresenceInfo("chat:" + conv); }),
         "POST", "/getPresenceInfo", R"({"channel":"chat:)" + conv + R"("})"},
        {"getPresenceInfoMap",
         op<AuthRepository::PresenceAnswers>([&](auto& r) { return r.getPresenceInfoMap({"chat:" + conv}); }),
         "POST", "/getPresenceInfoMap", R"({"channels":["chat:)" + conv + R"("]})"},
        {"getChats", op<std::vector<models::GetChatItem>>([](auto& r) { return r.getChats(0); }), "POST",
         "/getChats", R"({"limit":30,"offset":0})"},
        {"getChatInfo", op<models::GetChatItem>([&](auto& r) { return r.getChatInfo(conversation); }), "POST",
         "/getChatInfo", R"({"conversationId":)" + conv + "}"},
        {"getChatMessages", op<std::vector<models::GetChatMessagesItem>>([&](auto& r) {
             // The second argument is the offset, and the page size is fixed at 30 by the
             // repository: 30 here asks for the second page, limit 30 and offset 30.
             return r.getChatMessages(conversation, 30);
         }),
         "POST", "/getChatMessages", R"({"conversationId":)" + conv + R"(,"limit":30,"offset":30})"},
        {"sendChatMessage with everything", op<Json>([&](auto& r) {
             // Fills each optional argument. Numbers travel as text fields, and the same file
             // given twice must give two separate files[] parts after the fields.
             return r.sendChatMessage(conversation, "hello", "1700000000000123", message, "a caption",
                                      {file, file});
         }),
         "POST", "/sendChatMessage", "",
         std::vector<ExpectedPart>{{"conversationId", std::nullopt, {}, convText.toUtf8()},
                                   {"content", std::nullopt, {}, "hello"},
                                   {"tempId", std::nullopt, {}, "1700000000000123"},
                                   {"replyToMessageId", std::nullopt, {}, QByteArray::fromStdString(msg)},
                                   {"caption", std::nullopt, {}, "a caption"},
                                   {"files[]", QStringLiteral("shot.png"), "image/png", "PNG"},
                                   {"files[]", QStringLiteral("shot.png"), "image/png", "PNG"}}},
        {"sendChatMessage with an empty caption", op<Json>([&](auto& r) {
             // No reply, no files and an empty caption leave just three fields. Editing differs:
             // there an empty caption is sent as "caption":"", as the editChatMessage row with a
             // caption shows.
             return r.sendChatMessage(conversation, "hi", "77", std::nullopt, std::string(), {});
         }),
         "POST", "/sendChatMessage", "",
         std::vector<ExpectedPart>{{"conversationId", std::nullopt, {}, convText.toUtf8()},
                                   {"content", std::nullopt, {}, "hi"},
                                   {"tempId", std::nullopt, {}, "77"}}},
        {"editChatMessage", op<Json>([&](auto& r) { return r.editChatMessage(message, "edited"); }), "POST",
         "/editChatMessage", R"({"messageId":)" + msg + R"(,"content":"edited"})"},
        {"editChatMessage with caption",
         op<Json>([&](auto& r) { return r.editChatMessage(message, "c", ""); }), "POST", "/editChatMessage",
         R"({"messageId":)" + msg + R"(,"content":"c","caption":""})"},
        {"reactOnClientChatMessage",
         op<Json>([&](auto& r) { return r.reactOnClientChatMessage(message, "👍"); }), "POST",
         "/reactOnClientChatMessage", R"({"messageId":)" + msg + R"(,"emoji":"👍"})"},
        {"forwardChatMessage",
         op<Json>([&](auto& r) { return r.forwardChatMessage(message, {conversation}); }), "POST",
         "/forwardClientChatMessage",
         R"({"messageId":)" + msg + R"(,"targetConversationIds":[)" + conv + "]}"},
        {"searchConversationMessages",
         op<std::vector<Json>>([&](auto& r) { return r.searchConversationMessages(conversation, "hel"); }),
         "POST", "/searchClientConversationMessages",
         R"({"conversationId":)" + conv + R"(,"searchText":"hel","limit":100})"},
        {"markMessagesAsRead", op<Json>([&](auto& r) { return r.markMessagesAsRead(conversation); }), "POST",
         "/markMessagesAsRead", R"({"conversationId":)" + conv + "}"},
        {"notifyClientTyping", op<Json>([&](auto& r) { return r.notifyClientTyping(conversation, true); }),
         "POST", "/notifyClientTyping", R"({"conversationId":)" + conv + R"(,"isTyping":true})"},
        {"muteConversation", op<Json>([&](auto& r) { return r.muteConversation(conversation); }), "POST",
         "/muteClientConversation", R"({"conversationId":)" + conv + "}"},
        {"pinConversation", op<Json>([&](auto& r) { return r.pinConversation(conversation); }), "POST",
         "/pinClientConversation", R"({"conversationId":)" + conv + "}"},
        {"deleteChatMessage", op<std::int64_t>([&](auto& r) { return r.deleteChatMessage(message); }), "POST",
         "/deleteChatMessage", "",
         std::vector<ExpectedPart>{{"messageId", std::nullopt, {}, QByteArray::fromStdString(msg)}}},
    };
    // deleteChatMessage runs last because the send, edit, reaction and forward rows name the same
    // message.
    for (const auto& c : cases) {
        expectShape(c);
    }
}

// An empty device id in endCall leaves deviceId out, and rejectRemoteControl does the same with a
// reason that is not given. updateCallStatus sends the server's words, so connecting becomes
// "Started".
TEST_F(AuthRepositoryTest, CallRequests) {
    const ShapeCase cases[] = {
        {"getCallStatus", op<models::GetCallStatus>([](auto& r) { return r.getCallStatus("call-1"); }),
         "POST", "/getCallStatus", R"({"callId":"call-1"})"},
        {"acceptCall", op<Json>([](auto& r) { return r.acceptCall("call-1", "dev-1"); }), "POST",
         "/acceptCall", R"({"callId":"call-1","deviceId":"dev-1"})"},
        {"endCall without device", op<Json>([](auto& r) { return r.endCall("call-1", ""); }), "POST",
         "/endCall", R"({"callId":"call-1"})"},
        {"endCall", op<Json>([](auto& r) { return r.endCall("call-1", "dev-1"); }), "POST", "/endCall",
         R"({"callId":"call-1","deviceId":"dev-1"})"},
        {"updateCallStatus connecting",
         op<void>([](auto& r) { return r.updateCallStatus("call-1", CallStatus::connecting); }), "POST",
         "/updateCallStatus", R"({"callId":"call-1","status":"Started"})"},
        {"updateCallStatus disconnecting",
         op<void>([](auto& r) { return r.updateCallStatus("call-1", CallStatus::disconnecting); }), "POST",
         "/updateCallStatus", R"({"callId":"call-1","status":"Hangup"})"},
        {"acknowledgeCallPush", op<void>([](auto& r) { return r.acknowledgeCallPush("call-1", "started"); }),
         "POST", "/acknowledgeCallPush", R"({"callId":"call-1","pushAckState":"started"})"},
        {"signalClientReadyForRemoteControl",
         op<void>([](auto& r) { return r.signalClientReadyForRemoteControl("call-1"); }), "POST",
         "/signalClientReadyForRemoteControl", R"({"callId":"call-1"})"},
        {"remoteControlAccessGranted",
         op<void>([](auto& r) { return r.remoteControlAccessGranted("call-1"); }), "POST",
         "/remoteControlAccessGranted", R"({"callId":"call-1"})"},
        {"remoteControlEnded",
         op<void>([](auto& r) { return r.remoteControlEnded("call-1", "user stopped"); }), "POST",
         "/remoteControlEnded", R"({"callId":"call-1","reason":"user stopped"})"},
        {"rejectRemoteControl", op<void>([](auto& r) { return r.rejectRemoteControl("call-1"); }), "POST",
         "/rejectRemoteControl", R"({"callId":"call-1"})"},
        {"rejectRemoteControl with reason",
         op<void>([](auto& r) { return r.rejectRemoteControl("call-1", std::string("busy")); }), "POST",
         "/rejectRemoteControl", R"({"callId":"call-1","reason":"busy"})"},
    };
    for (const auto& c : cases) {
        expectShape(c);
    }
    const auto* call = server.store().call(QStringLiteral("call-1"));
    // The last six rows each leave one report, from acknowledgeCallPush to the second
    // rejectRemoteControl; the accept, end and status rows leave none. Index 3 is therefore
    // remoteControlEnded, whose reason is kept as the second value.
    ASSERT_EQ(call->reports.size(), 6u);
    EXPECT_EQ(call->reports[3].second, QStringLiteral("user stopped"));
}

// The server's words differ from the enum names, for instance connected is "Accepted" and ended is
// "Finished". Nothing here walks the enum itself, so a new CallStatus is covered only once it has
// a row.
TEST_F(AuthRepositoryTest, StatusTableCoversEveryCallState) {
    const std::pair<CallStatus, const char*> table[] = {
        {CallStatus::idle, "Created"},         {CallStatus::ringing, "Ringing"},
        {CallStatus::connected, "Accepted"},   {CallStatus::ended, "Finished"},
        {CallStatus::rejected, "Rejected"},    {CallStatus::connecting, "Started"},
        {CallStatus::disconnecting, "Hangup"},
    };
    for (const auto& [status, text] : table) {
        EXPECT_EQ(AuthRepository::serverStatusText(status), text);
    }
}

// Follows values from the store through the double's endpoints and back out of the repository. The
// order matters towards the end: the message and then the account are deleted after the reads that
// need them.
TEST_F(AuthRepositoryTest, ResultsAreReadFromTheEnvelope) {
    const auto login = run(repository.login("ann@example.test", "pw"));
    EXPECT_EQ(login.id, clientId);
    EXPECT_FALSE(login.accessToken.empty());
    const auto chats = run(repository.getChats(0));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].id, conversation);
    const auto messages = run(repository.getChatMessages(conversation, 0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].content, "hello there");
    // Tokens only for the client's own conversations; presence of an agent marked present.
    const auto tokens = run(repository.getChatSubscriptionTokenMap({"chat:" + id(conversation), "chat:999"}));
    // Two channels were asked for; "chat:999" belongs to no conversation of this client and is
    // missing from the map instead of failing the call.
    EXPECT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens.contains("chat:" + id(conversation)));
    // Has to precede the presence query, which would otherwise have no agent to report.
    server.realtimeLink().markAgentPresent(conversation, 77);
    EXPECT_EQ(run(repository.getPresenceInfo("chat:" + id(conversation))).size(), 1u);
    EXPECT_EQ(run(repository.getCallStatus("call-1")).callId, "call-1");
    EXPECT_EQ(run(repository.deleteChatMessage(message)), message);
    EXPECT_EQ(run(repository.deleteAccount()).statusCode, 200);
}

// Each scripted reply arrives as a success but has a body the operation cannot use. The error must
// name the place and the expected kind; "secret-value" stands in most of the replies so that a
// leaked value can be found in the text.
TEST_F(AuthRepositoryTest, WrongResultShapesFailWithoutShowingTheValue) {
    struct Case {
        const char* label;
        QString path;
        ApiReply reply;
        std::function<QCoro::Task<>(AuthRepository&)> call;
        std::string expected;  // start of what()
    };
    // The key in the text follows the path into the reply: {"data":{"token":{"chat:1":5}}} is read
    // down to the number, giving "result data.token.chat:1 must be a text". A reply without data
    // counts as null, so getClient reports that data must be a JSON object.
    const Case cases[] = {
        {"token missing", "/getChatConnectToken", ApiReply::data(Json{{"other", "secret-value"}}),
         op<std::string>([](auto& r) { return r.getChatConnectToken(); }),
         "result data.token must be a text"},
        {"body not an object", "/getChatConnectToken", ApiReply::text(200, "secret-value"),
         op<std::string>([](auto& r) { return r.getChatConnectToken(); }),
         "result body must be a JSON object"},
        {"delete gives a text", "/deleteChatMessage", ApiReply::data("secret-value"),
         op<std::int64_t>([](auto& r) { return r.deleteChatMessage(1); }), "result data must be an integer"},
        {"forward gives an object", "/forwardClientChatMessage", ApiReply::data(Json{{"k", "secret-value"}}),
         op<Json>([](auto& r) { return r.forwardChatMessage(1, {2}); }), "result data must be a JSON array"},
        {"verify gives a list", "/verifyCode", ApiReply::data(Json::array({"secret-value"})),
         op<Json>([](auto& r) { return r.verifyCode(1); }), "result data must be a JSON object"},
        {"client without data", "/getClient", ApiReply::json(200, Json{{"message", "secret-value"}}),
         op<models::GetClientResponse>([](auto& r) { return r.getClient(); }),
         "result data must be a JSON object"},
        {"token map with a number", "/getChatSubscriptionTokenMap",
         ApiReply::data(Json{{"token", {{"chat:1", 5}}}}),
         op<std::map<std::string, std::string>>(
             [](auto& r) { return r.getChatSubscriptionTokenMap({"chat:1"}); }),
         "result data.token.chat:1 must be a text"},
        {"search with a number", "/searchClientConversationMessages", ApiReply::data(Json::array({5})),
         op<std::vector<Json>>([](auto& r) { return r.searchConversationMessages(1, "x"); }),
         "result data[0] must be a JSON object"},
        {"host of another kind", "/getChatServiceHost", ApiReply::data(Json{{"webSocketUrl", 5}}),
         op<std::optional<std::string>>([](auto& r) { return r.getChatServiceHost(); }),
         "result data.webSocketUrl must be a text or nothing"},
        {"model that cannot be read", "/getChats",
         ApiReply::data(Json::array({Json{{"id", "secret-value"}}})),
         op<std::vector<models::GetChatItem>>([](auto& r) { return r.getChats(0); }),
         "Cannot read GetChatItem at id: expected integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        answer(c.path, c.reply);
        const auto failure = failureOf(c.call(repository));
        // Rethrowing an empty exception_ptr is undefined, so a call that wrongly succeeds must
        // stop the test here.
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError& e) {
            // The HTTP exchange itself went well, so a wrong shape must not surface as a client
            // error.
            ADD_FAILURE() << "client error " << e.message().toStdString();
        } catch (const std::exception& e) {
            const std::string text = e.what();
            // rfind at position 0 tests for a prefix, so text after the expected start is allowed,
            // for example further detail in the model's read error.
            EXPECT_EQ(text.rfind(c.expected, 0), 0u) << text;
            EXPECT_EQ(text.find("secret-value"), std::string::npos) << text;
        }
    }
}

// Replies nested far deeper than any reader may go fail like any other unreadable reply: the operation
// fails with its usual kind, and the client goes on serving requests.
TEST_F(AuthRepositoryTest, RepliesNestedBeyondTheLimitFailAsUnreadableReplies) {
    constexpr int kDepth = 100'000;
    // Well-formed JSON of 200,000 brackets: only its depth, not its syntax, can make it
    // unreadable.
    const QByteArray deep = QByteArray(kDepth, '[') + QByteArray(kDepth, ']');
    // Sets the raw bytes directly, so the deep text is never built or written out as a Json value
    // on the test's side.
    const auto jsonReply = [](int status, QByteArray body) {
        ApiReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    };
    struct Case {
        const char* label;
        ApiReply reply;
        bool badRequest;  // else the result's shape is wrong
    };
    const Case cases[] = {
        {"200, deep data", jsonReply(200, "{\"data\":" + deep + "}"), false},
        {"200, deep body", jsonReply(200, deep), false},
        {"200, deep data beside a message", jsonReply(200, "{\"message\":\"m\",\"data\":" + deep + "}"),
         false},
        {"400, deep message", jsonReply(400, "{\"message\":" + deep + "}"), true},
        {"400, deep body", jsonReply(400, deep), true},
    };
    // A post (its result copied out of the reply) and a get.
    const std::pair<QString, std::function<QCoro::Task<>(AuthRepository&)>> calls[] = {
        {QStringLiteral("/login"),
         op<models::LoginResponse>([](auto& r) { return r.login("ann@example.test", "pw"); })},
        {QStringLiteral("/getClient"), op<models::GetClientResponse>([](auto& r) { return r.getClient(); })},
    };
    for (const auto& c : cases) {
        for (const auto& [path, call] : calls) {
            SCOPED_TRACE(std::string(c.label) + " " + path.toStdString());
            // This reply has to be used up by the one request that follows, because the same path
            // must answer normally at the end of the pass.
            answer(path, c.reply);
            const auto failure = failureOf(call(repository));
            try {
                std::rethrow_exception(failure);
            } catch (const BadRequestException& e) {
                EXPECT_TRUE(c.badRequest) << e.message().toStdString();
                // A message nested too deep cannot be read either, so the exception falls back on
                // its set text.
                EXPECT_EQ(e.message(), QStringLiteral("Bad request")) << "the kind's own text, not the body";
            } catch (const ResultShapeError& e) {
                EXPECT_FALSE(c.badRequest);
                // The complaint is about body, not data, even where only data is deep: the reply
                // fails as a whole, so dataOf finds no object to look into.
                EXPECT_STREQ(e.what(), "result body must be a JSON object");
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            run(call(repository));  // the next reply reads as ever
        }
    }
}

TEST_F(AuthRepositoryTest, SessionFromLoginSurvivesAnExpiredAccessToken) {
    // Clears the tokens signIn stored in SetUp, so what follows rests on the login result alone.
    session = {};
    const auto login = run(repository.login("ann@example.test", "pw"));
    // login returns the tokens and the test stores them itself; the hooks of ApiHarness then hand
    // them to the client.
    session.accessToken = login.accessToken;
    session.refreshToken = login.refreshToken;
    EXPECT_EQ(run(repository.getClient()).email, "ann@example.test");

    server.store().advance(tandrell::testkit::ApiStore::kAccessTokenLifetimeSeconds + 1);
    // The 401 stays inside the client: ErrorStep refreshes once, the hook stores the new pair, and
    // the repeated request gives the result. rotations counts that hook call.
    EXPECT_EQ(run(repository.getChats(0)).size(), 1u);
    EXPECT_EQ(session.rotations, 1);
    EXPECT_NE(session.accessToken, login.accessToken);
    EXPECT_EQ(run(repository.getClient()).id, clientId);

    // The rotated-away refresh token no longer works: the next expiry ends the session.
    session.refreshToken = login.refreshToken;
    // The new access token has to expire as well, otherwise the request would succeed without
    // touching the refresh token.
    server.store().advance(tandrell::testkit::ApiStore::kAccessTokenLifetimeSeconds + 1);
    EXPECT_THROW(run(repository.getClient()), RefreshTokenExpiredException);
}

// Two reports swallow their failures, a server error in one and a missing network in the other.
// remoteControlAccessGranted is the counterexample: it passes the NetworkException on to its
// caller.
TEST_F(AuthRepositoryTest, FireAndForgetReportsNeverFail) {
    answer(QStringLiteral("/signalClientReadyForRemoteControl"),
           ApiReply::message(500, QStringLiteral("down")));
    EXPECT_NO_THROW(run(repository.signalClientReadyForRemoteControl("call-1")));
    reachability->setOnline(false);
    EXPECT_NO_THROW(run(repository.acknowledgeCallPush("call-1", "started")));
    EXPECT_THROW(run(repository.remoteControlAccessGranted("call-1")), NetworkException);
}

}  // namespace
}  // namespace tandrell::core::testkit
