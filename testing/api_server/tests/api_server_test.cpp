// The double itself: sessions and tokens, scripting, recording, multipart parsing, seeded content.
#include "api_server.h"
#include "demo_content.h"
#include "multipart_parser.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <set>

namespace tandrell::testkit {
namespace {

// The status stays 0 when no HTTP answer arrived, and the body is a discarded value when the
// answer was not JSON.
struct Answer {
    int status = 0;
    Json body;
};

// One request over loopback with a plain network manager.
Answer send(QNetworkAccessManager& manager, const QString& url, const QByteArray& method,
            const Json& body = nullptr, const QByteArray& authorization = {}) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    // An empty authorization sends no header at all, which is a different case for the server than
    // a wrong token.
    if (!authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization);
    }
    // The default null body sends no bytes, while an empty object sends "{}".
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply* reply = manager.sendCustomRequest(request, method, payload);
    // Running an event loop instead of blocking lets objects on this thread go on working until
    // the reply ends. The signal cannot be missed, as the reply finishes only once events are
    // processed.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray raw = reply->readAll();
    // Does not throw on an empty or non-JSON answer, so a test can still check the status alone.
    answer.body = Json::parse(raw.begin(), raw.end(), nullptr, false);
    reply->deleteLater();
    return answer;
}

// Each test gets its own server and store, so accounts, scripts and recorded requests do not leak
// between tests. The manager is declared after the server and is therefore destroyed before it.
class ApiServerTest : public ::testing::Test {
protected:
    // A start that gives 0 ends the test here instead of letting each request fail later.
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    QString url(const char* path) const { return server.baseUrl() + QLatin1String(path); }

    ApiServer server;
    QNetworkAccessManager manager;
};

// Follows one login through its life: the access token works, expires, is replaced through the
// refresh token, and that refresh token is then spent.
TEST_F(ApiServerTest, SessionTokensExpireAndRotate) {
    const int id = server.store().addAccount(QStringLiteral("a@example.test"), QStringLiteral("pw"),
                                             QStringLiteral("A"));
    const Answer login =
        send(manager, url("/login"), "POST", Json{{"username", "a@example.test"}, {"password", "pw"}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.body["data"]["id"], id);
    const QByteArray access =
        "Bearer " + QByteArray::fromStdString(login.body["data"]["accessToken"].get<std::string>());
    const std::string refresh = login.body["data"]["refreshToken"];

    struct Case {
        QByteArray authorization;
        int status;
        // Null means that the message is not checked.
        const char* message;
    };
    // A missing header and an unknown token both give 401 but with different messages, so the two
    // refusals can be told apart.
    const Case before[] = {
        {access, 200, nullptr},
        {{}, 401, "Token not found"},
        {"Bearer made-up", 401, "client token invalid"},
    };
    for (const auto& c : before) {
        const Answer answer = send(manager, url("/getClient"), "GET", nullptr, c.authorization);
        EXPECT_EQ(answer.status, c.status);
        if (c.message != nullptr) {
            EXPECT_EQ(answer.body["message"], c.message);
        }
    }
    // Moves the store's clock instead of waiting. One second beyond the lifetime puts the token
    // past its end and not right on it.
    server.store().advance(ApiStore::kAccessTokenLifetimeSeconds + 1);
    EXPECT_EQ(send(manager, url("/getClient"), "GET", nullptr, access).body["message"], "jwt expired");

    // The refresh token has to outlive the access token: it is used after the same jump of the
    // clock and must still be accepted.
    const Answer rotated = send(manager, url("/refreshToken"), "POST", Json{{"refreshToken", refresh}});
    ASSERT_EQ(rotated.status, 200);
    const QByteArray renewed =
        "Bearer " + QByteArray::fromStdString(rotated.body["data"]["accessToken"].get<std::string>());
    EXPECT_EQ(send(manager, url("/getClient"), "GET", nullptr, renewed).status, 200);
    // A refresh token works once. The first use replaced it, so the second is refused.
    EXPECT_EQ(send(manager, url("/refreshToken"), "POST", Json{{"refreshToken", refresh}}).status, 401);
}

// Checks three ways of scripting an answer: repeated a fixed number of times, delayed, and held
// until released.
TEST_F(ApiServerTest, ScriptsApplyInOrderAndHeldRepliesWaitForRelease) {
    ScriptedFailure twice;
    twice.reply = ApiReply::message(503, QStringLiteral("busy"));
    // Two scripted answers for three requests: the third reaches the real endpoint, which answers
    // 400 because the empty object has no credentials.
    twice.times = 2;
    server.script(QStringLiteral("/login"), twice);
    EXPECT_EQ(send(manager, url("/login"), "POST", Json::object()).status, 503);
    EXPECT_EQ(send(manager, url("/login"), "POST", Json::object()).status, 503);
    EXPECT_EQ(send(manager, url("/login"), "POST", Json::object()).status, 400);  // the endpoint again

    ScriptedFailure later;
    later.delay = std::chrono::milliseconds(20);
    later.reply = ApiReply::data("delayed");
    server.script(QStringLiteral("/getClientGeoInfo"), later);
    EXPECT_EQ(send(manager, url("/getClientGeoInfo"), "GET").body["data"], "delayed");

    ScriptedFailure hold;
    hold.hold = true;
    hold.reply = ApiReply::data("late");
    server.script(QStringLiteral("/getClient"), hold);
    // The release happens inside the signal because send does not return until its reply has
    // finished; a release written after the call would never be reached.
    bool held = false;
    QObject::connect(&server, &ApiServer::requestHeld, [&](const QString& path) {
        held = path == QLatin1String("/getClient");
        server.releaseHeld(path);
    });
    // Sent without a session, which the endpoint itself would refuse, so the scripted answer must
    // take effect before that check.
    const Answer answer = send(manager, url("/getClient"), "GET");
    EXPECT_TRUE(held);
    EXPECT_EQ(answer.body["data"], "late");
    // A released request must also leave the held list, not just get its answer.
    EXPECT_EQ(server.heldCount(QStringLiteral("/getClient")), 0);
}

TEST_F(ApiServerTest, RecordsRequestsWithoutLoggingTheSessionHeader) {
    // The token is unknown and the request is refused, but a refused request is recorded as well.
    send(manager, url("/getClient"), "GET", nullptr, "Bearer very-secret");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].authorization(), QByteArray("Bearer very-secret"));
    // The value can be read from the record but must not appear in the log line, which only says
    // that the request was authorized.
    EXPECT_FALSE(server.requests()[0].toLogLine().contains(QStringLiteral("very-secret")));
    // An unknown path gives 404 even without a session, not 401.
    EXPECT_EQ(send(manager, url("/unknownPath"), "POST", Json::object()).status, 404);
}

TEST(MultipartParser, SplitsWellFormedBodiesAndRejectsBrokenOnes) {
    // Three parts with one difficulty each: a plain field without a file name, a file name with an
    // escaped quote and a line break in the content, and an empty file that has both forms of file
    // name.
    const QByteArray good =
        "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\\\"y.txt\"\r\nContent-Type: "
        "text/plain\r\n\r\n"
        "line1\r\nline2\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"g\"; filename=\"_.txt\"; "
        "filename*=UTF-8''%C3%A9.txt\r\n\r\n\r\n"
        "--B--\r\n";
    const auto parts = parseMultipart("multipart/form-data; boundary=B", good);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 3u);
    EXPECT_EQ((*parts)[0].name, QStringLiteral("a"));
    // A field without a file name must give no value, not an empty name, so that it can be told
    // from a file.
    EXPECT_FALSE((*parts)[0].fileName.has_value());
    // The backslash of the escape is removed and the quote stays in the name.
    EXPECT_EQ((*parts)[1].fileName, QStringLiteral("x\"y.txt"));
    // Only the line break before the boundary belongs to the format. The one inside the content is
    // data and is kept.
    EXPECT_EQ((*parts)[1].bytes, "line1\r\nline2");
    // The extended form wins over "_.txt"; its bytes C3 A9 are the UTF-8 form of one accented
    // letter.
    EXPECT_EQ((*parts)[2].fileName, QStringLiteral("\u00e9.txt"));

    // In order: no boundary in the type, a type that is not multipart, a part without a closing
    // boundary, and a boundary that does not begin a line. The first two reuse the good body, so
    // only the type can be the reason for refusal.
    const std::pair<QByteArray, QByteArray> broken[] = {
        {"multipart/form-data", good},
        {"application/json; boundary=B", good},
        {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"},
        {"multipart/form-data; boundary=B", "preamble--B--\r\n"},
    };
    for (const auto& [type, body] : broken) {
        EXPECT_FALSE(parseMultipart(type, body).has_value()) << type.constData() << " " << body.constData();
    }
}

// Signs the account in and gives its session header.
QByteArray sessionOf(QNetworkAccessManager& manager, const QString& base, const char* email,
                     const char* password) {
    const Answer login = send(manager, base + QStringLiteral("/login"), "POST",
                              Json{{"username", email}, {"password", password}});
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(login.status, 200);
    return "Bearer " + QByteArray::fromStdString(login.body["data"]["accessToken"].get<std::string>());
}

// Checks the paging at both ends of large lists, where an offset that is off by one would show.
TEST_F(ApiServerTest, BulkSeedingPagesThousandsOfConversationsAndALongThread) {
    const int id = server.store().addAccount(QStringLiteral("b@example.test"), QStringLiteral("pw"),
                                             QStringLiteral("B"));
    // A thousand conversations, one of which holds the thread of ten thousand lines.
    const BulkSeed seed = seedBulk(server.store(), id, 1000, 10'000);
    ASSERT_EQ(seed.conversationIds.size(), 1000u);
    server.store().conversationsNewestFirst = true;
    const QByteArray session = sessionOf(manager, server.baseUrl(), "b@example.test", "pw");

    // Newest last message first, as the server pages them: the long thread comes on the first page.
    const Answer first = send(manager, url("/getChats"), "POST", Json{{"offset", 0}, {"limit", 30}}, session);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body["data"].size(), 30u);
    EXPECT_EQ(first.body["data"][0]["id"], seed.threadId);
    // With the newest first, position k holds conversation 999 - k. The long thread takes position
    // 0, so position 1 is index 998.
    EXPECT_EQ(first.body["data"][1]["id"], seed.conversationIds[998]);
    const Answer last =
        send(manager, url("/getChats"), "POST", Json{{"offset", 990}, {"limit", 30}}, session);
    ASSERT_EQ(last.status, 200);
    // The page asks for 30 from offset 990, but only 10 of the 1000 are left; a short page is not
    // an error. Its last entry, position 999, is the first conversation seeded.
    ASSERT_EQ(last.body["data"].size(), 10u);
    EXPECT_EQ(last.body["data"][9]["id"], seed.conversationIds[0]);

    const Answer newest =
        send(manager, url("/getChatMessages"), "POST",
             Json{{"conversationId", seed.threadId}, {"offset", 0}, {"limit", 30}}, session);
    ASSERT_EQ(newest.status, 200);
    ASSERT_EQ(newest.body["data"].size(), 30u);
    // Messages are paged newest first too, so offset 0 gives the last line written.
    EXPECT_EQ(newest.body["data"][0]["content"], "Line 10000");
    const Answer oldest =
        send(manager, url("/getChatMessages"), "POST",
             Json{{"conversationId", seed.threadId}, {"offset", 9990}, {"limit", 30}}, session);
    // The thread has 10,001 messages, so offset 9990 leaves 11.
    ASSERT_EQ(oldest.body["data"].size(), 11u)
        << "ten thousand lines and the conversation's own first message";
    // Position 10 of this page is position 10,000 of the thread, its oldest message, which was
    // there before the lines were added.
    EXPECT_EQ(oldest.body["data"][10]["content"], "Message 1000");
}

TEST_F(ApiServerTest, DemoContentListsEveryRowKindWithItsPictures) {
    const int id = server.store().addAccount(QStringLiteral("d@example.test"), QStringLiteral("pw"),
                                             QStringLiteral("D"));
    seedDemoContent(server, id);
    const QByteArray session = sessionOf(manager, server.baseUrl(), "d@example.test", "pw");
    const Answer chats = send(manager, url("/getChats"), "POST", Json{{"offset", 0}, {"limit", 30}}, session);
    ASSERT_EQ(chats.status, 200);
    const Json& list = chats.body["data"];
    // The limit of 30 is well above seven, so one page shows the whole list.
    ASSERT_EQ(list.size(), 7u);
    // Each row adds to the counters it matches, and the totals are compared after the loop. A true
    // value adds one.
    int pinned = 0, muted = 0, unread = 0, pictures = 0, own = 0, attachments = 0, unnamed = 0;
    for (const Json& chat : list) {
        pinned += chat["isPinned"].get<bool>();
        muted += chat["isMuted"].get<bool>();
        unread += chat["unreadCount"].get<int>() > 999;
        // Neither a name nor participants to make one from, so a client has to find a title of its
        // own.
        unnamed += chat["name"] == "" && chat["userParticipants"].empty();
        const Json& last = chat["lastMessage"];
        own += last.contains("senderClientId");
        attachments += last.contains("media");
        // A picture may belong to the conversation or to one of its agents. At most one address is
        // kept for a row, so the counter counts rows with a picture, not pictures.
        std::string picture;
        if (chat["profilePicture"].is_object())
            picture = chat["profilePicture"]["fileUrl"];
        for (const auto& [agent, value] : chat["agentsProfilePictureMap"].items()) {
            if (value.is_object())
                picture = value["fileUrl"];
        }
        if (picture.empty())
            continue;
        ++pictures;
        // An address in the list is not enough: the picture must also load, and it does so without
        // a session header.
        EXPECT_EQ(send(manager, QString::fromStdString(picture), "GET").status, 200) << picture;
    }
    EXPECT_EQ(pinned, 2);
    EXPECT_EQ(muted, 2);
    EXPECT_EQ(unread, 1);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(own, 3);
    EXPECT_EQ(attachments, 1);
    EXPECT_EQ(unnamed, 1);

    // Every account added later gets the same, and an agent answers what the client sends.
    server.store().accountAdded = [this](int account) {
        // Runs as part of adding an account, which is why the later account has its seven
        // conversations as soon as addAccount returns.
        seedDemoContent(server, account);
    };
    // Set up before the send below; the short delay keeps the wait for the agent's answer small.
    answerClientSends(server, std::chrono::milliseconds(1));
    const int later = server.store().addAccount(QStringLiteral("e@example.test"), QStringLiteral("pw"),
                                                QStringLiteral("E"));
    ASSERT_EQ(server.store().conversationsOf(later).size(), 7u);
    const int conversation = server.store().conversationsOf(later).back()->id;
    // Taken before the send, since the seeded conversation may already hold messages and only the
    // growth matters.
    const auto before = server.store().messagesOf(conversation).size();
    // No content type is set here: posting a multipart form makes Qt write it together with the
    // boundary.
    QNetworkRequest request{QUrl(url("/sendChatMessage"))};
    request.setRawHeader("Authorization", sessionOf(manager, server.baseUrl(), "e@example.test", "pw"));
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : {std::pair{"conversationId", QByteArray::number(conversation)},
                                      std::pair{"content", QByteArray("Hello")}}) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
        part.setBody(value);
        form->append(part);
    }
    QNetworkReply* reply = manager.post(request, form);
    // The form must live until it has been sent, so it is tied to the reply and deleted with it.
    form->setParent(reply);
    // Waits on the store and not on the reply, because the agent's message is stored separately
    // from the answer to the client's send. Two more messages are expected, the client's own and
    // the agent's.
    testkit::waitUntil([&] { return server.store().messagesOf(conversation).size() >= before + 2; });
    reply->deleteLater();
    const auto messages = server.store().messagesOf(conversation);
    // Fails both when the wait ran out and when the agent answered more than once.
    ASSERT_EQ(messages.size(), before + 2);
    // The newest comes first, so the agent's answer is at 0 and the text it answers at 1.
    EXPECT_EQ(messages[1]->json["content"], "Hello");
    EXPECT_TRUE(messages[0]->json.contains("senderAgentId"));
}

// A send as a real server answers it: a reply carries what it quotes, and each uploaded file is kept at an
// absolute address of its own with its type.
TEST_F(ApiServerTest, ASentReplyQuotesItsMessageAndItsFilesAreServed) {
    const int client = server.store().addAccount(QStringLiteral("s@example.test"), QStringLiteral("pw"),
                                                 QStringLiteral("S"));
    const int conversation = server.store().addConversation(QString(), {client}, {kDemoAgentDana});
    server.store().nameAgent(kDemoAgentDana, QStringLiteral("Dana"));
    // The message to be quoted comes from an agent, which decides the sender fields expected in
    // the reply further down.
    const int asked = server.store()
                          .addMessage(conversation, Json{{"content", "Which version?"},
                                                         {"senderAgentId", kDemoAgentDana},
                                                         {"senderUserName", "Dana"},
                                                         {"messageType", "text"}})
                          .id;
    const QByteArray session = sessionOf(manager, server.baseUrl(), "s@example.test", "pw");
    // Sends a reply with an empty text and one picture. The file name is the same in each call and
    // only the bytes differ, which the check for separate addresses relies on.
    const auto sendPicture = [&](const QByteArray& bytes) {
        QNetworkRequest request{QUrl(url("/sendChatMessage"))};
        request.setRawHeader("Authorization", session);
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [name, value] :
             {std::pair{"conversationId", QByteArray::number(conversation)},
              std::pair{"content", QByteArray()}, std::pair{"replyToMessageId", QByteArray::number(asked)}}) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
            part.setBody(value);
            form->append(part);
        }
        // The file part carries a content type of its own, which the server has to keep and give
        // back on download.
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"files[]\"; filename=\"my shot.png\""));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        file.setBody(bytes);
        form->append(file);
        QNetworkReply* reply = manager.post(request, form);
        form->setParent(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        // Still valid after deleteLater, since the deletion waits until control returns to an
        // event loop.
        const QByteArray raw = reply->readAll();
        // The lambda returns a copy, so the result does not refer to the parsed value that ends
        // with this statement.
        return Json::parse(raw.begin(), raw.end(), nullptr, false)["data"];
    };
    const Json first = sendPicture("first bytes");
    const Json second = sendPicture("second bytes");
    ASSERT_TRUE(first.is_object());
    // The request named only the id of the quoted message; the text, name, agent and type are
    // filled in by the server.
    EXPECT_EQ(first["replyToMessageContent"], "Which version?");
    EXPECT_EQ(first["replyToSenderUserName"], "Dana");
    EXPECT_EQ(first["replyToSenderAgentId"], kDemoAgentDana);
    EXPECT_EQ(first["replyToMessageType"], "text");
    // The quoted sender is an agent, so the field for a client's name must be absent, not empty.
    EXPECT_FALSE(first.contains("replyToSenderClientName"));
    const Json& media = first["media"][0];
    EXPECT_EQ(media["name"], "my shot.png");
    // The address is given under two keys, and both must agree.
    EXPECT_EQ(media["url"], media["fileUrl"]);
    EXPECT_NE(second["media"][0]["url"], media["url"]) << "two uploads of one name stay apart";
    // Announced as delivered to the agent, and read back so.
    const Answer thread = send(manager, url("/getChatMessages"), "POST",
                               Json{{"conversationId", conversation}, {"offset", 0}, {"limit", 30}}, session);
    ASSERT_EQ(thread.status, 200);
    // The second picture is the newest message and therefore comes first.
    ASSERT_EQ(thread.body["data"][0]["id"], second["id"]);
    EXPECT_EQ(thread.body["data"][0]["isDelivered"], true);
    // Both files are fetched after both uploads, so a second upload that replaced the first would
    // show as wrong bytes.
    for (const auto& [sent, bytes] :
         {std::pair{first, QByteArray("first bytes")}, std::pair{second, QByteArray("second bytes")}}) {
        const QString address = QString::fromStdString(sent["media"][0]["url"]);
        // The address must be complete, as it is used below without adding a base.
        ASSERT_TRUE(address.startsWith(server.baseUrl() + QStringLiteral("/files/")))
            << address.toStdString();
        QNetworkReply* got = manager.get(QNetworkRequest(QUrl(address)));
        QEventLoop loop;
        QObject::connect(got, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(got->readAll(), bytes);
        EXPECT_EQ(got->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        got->deleteLater();
    }
}

// What a walk through the demo needs from its long thread: each attachment kind served as it is labelled, and
// a quote of a message beyond the first page, so jumping to it loads older messages.
TEST_F(ApiServerTest, DemoThreadServesEveryAttachmentKindAndQuotesAnOldMessage) {
    const int id = server.store().addAccount(QStringLiteral("d@example.test"), QStringLiteral("pw"),
                                             QStringLiteral("D"));
    seedDemoContent(server, id);
    // The messages come newest first, and the check of the quote's distance below depends on that
    // order.
    const auto thread = server.store().messagesOf(server.store().conversationsOf(id).back()->id);
    constexpr std::size_t kFirstPage = 30;  // the client's page of messages
    // Without more than one page there would be no older message to load.
    ASSERT_GT(thread.size(), kFirstPage);
    std::set<std::string> kinds;
    for (const Message* message : thread) {
        // A message without attachments gives an empty list and is passed over.
        for (const Json& media : message->json.value("media", Json::array())) {
            kinds.insert(media["type"].get<std::string>());
            QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromStdString(media["url"]))));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
                << media.dump();
            // The whole header must equal the label, so an added character set would fail as well.
            EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString(),
                      media["mimeType"].get<std::string>());
            // Read as a double, which accepts the size whether it is stored as a whole number or
            // not.
            EXPECT_EQ(double(reply->readAll().size()), media["size"].get<double>());
            EXPECT_EQ(media["fileUrl"], media["url"]);
            reply->deleteLater();
        }
    }
    // Compared as a set: each of the four kinds must occur at least once, and no other kind may
    // occur.
    EXPECT_EQ(kinds, (std::set<std::string>{"audio", "document", "image", "video"}));

    // Takes the newest message that quotes another.
    const auto quoting = std::find_if(thread.begin(), thread.end(), [](const Message* message) {
        return message->json.contains("replyToMessageId");
    });
    ASSERT_NE(quoting, thread.end());
    const Json& quote = (*quoting)->json;
    const auto quoted = std::find_if(thread.begin(), thread.end(), [&](const Message* message) {
        return message->id == quote["replyToMessageId"].get<int>();
    });
    ASSERT_NE(quoted, thread.end());
    // Positions 0 to 29 make up the first page, so a quoted message at 30 or later is not loaded
    // with it.
    EXPECT_GE(std::size_t(quoted - thread.begin()), kFirstPage);
    // A quote holds copies of the text and the name, so they must match the message it points to.
    EXPECT_EQ(quote["replyToMessageContent"], (*quoted)->json["content"]);
    EXPECT_EQ(quote["replyToSenderUserName"], (*quoted)->json["senderUserName"]);
}

// Runs the built program as a user would, so its arguments, its first line of output and its two
// listening ports are tested together.
TEST(ApiServerProgram, ServesAsAChildProcess) {
    QProcess program;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real port is
    // then known only from the line the program prints.
    program.start(QStringLiteral(TANDRELL_API_SERVER_PROGRAM),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--account"),
                   QStringLiteral("demo@example.test:secret")});
    ASSERT_TRUE(program.waitForStarted(30'000));
    QDeadlineTimer deadline(30'000);
    // Output can arrive in pieces, so the loop waits for a complete line. The deadline limits the
    // total time, not just one wait.
    while (!program.canReadLine() && !deadline.hasExpired()) {
        program.waitForReadyRead(1'000);
    }
    const QString line = QString::fromUtf8(program.readLine()).trimmed();
    // When the deadline passed without a line, the text is empty and the test ends here.
    ASSERT_TRUE(line.startsWith(QStringLiteral("listening http://127.0.0.1:"))) << line.toStdString();
    const QString base = line.section(QLatin1Char(' '), 1);
    QNetworkAccessManager manager;
    const Answer login = send(manager, base + QStringLiteral("/login"), "POST",
                              Json{{"username", "demo@example.test"}, {"password", "secret"}});
    EXPECT_EQ(login.status, 200);
    // The program runs the real-time double too and names it to a signed-in client.
    const QByteArray access =
        "Bearer " + QByteArray::fromStdString(login.body["data"]["accessToken"].get<std::string>());
    const Answer host = send(manager, base + QStringLiteral("/getChatServiceHost"), "GET", nullptr, access);
    ASSERT_EQ(host.status, 200);
    const QUrl realtime(QString::fromStdString(host.body["data"]["webSocketUrl"].get<std::string>()));
    EXPECT_EQ(realtime.scheme(), QStringLiteral("ws"));
    QTcpSocket socket;
    socket.connectToHost(realtime.host(), static_cast<quint16>(realtime.port()));
    // An open TCP connection is enough to show that the named port is served; no WebSocket
    // handshake is made.
    EXPECT_TRUE(socket.waitForConnected(10'000)) << realtime.toString().toStdString();
    // It serves text tables, one of them right to left, so that a change of language shows on a demo run.
    const Answer locales = send(manager, base + QStringLiteral("/getLocales"), "GET");
    // Asked for without a session, since a client needs its texts before it signs in.
    ASSERT_EQ(locales.status, 200);
    const Json& tables = locales.body["data"];
    ASSERT_TRUE(tables.is_object());
    for (const char* locale : {"ar", "de"}) {
        // Adds the locale to each failure message inside the loop.
        SCOPED_TRACE(locale);
        ASSERT_TRUE(tables.contains(locale));
        for (const char* key : {"settings", "language", "welcomeBackTitle", "login", "logoutButton"}) {
            // Checked before the value is read, because reading a missing key of a constant JSON
            // object is undefined.
            ASSERT_TRUE(tables[locale].contains(key)) << key;
            EXPECT_TRUE(tables[locale][key].is_string()) << key;
        }
    }
    // Looks at the direction of the text itself, so a table filled with left-to-right text under
    // "ar" would fail.
    EXPECT_TRUE(QString::fromStdString(tables["ar"]["settings"].get<std::string>()).isRightToLeft());
    EXPECT_EQ(tables["de"]["settings"], "Einstellungen");
    // Asks the program to end and forces it after ten seconds. The last wait lets the process be
    // gone before its QProcess is destroyed.
    program.terminate();
    if (!program.waitForFinished(10'000)) {
        program.kill();
        program.waitForFinished();
    }
}

}  // namespace
}  // namespace tandrell::testkit
