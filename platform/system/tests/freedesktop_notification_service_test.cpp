// The Linux notification service against a notification-server double on a private session bus.
#include "platform/system/freedesktop_notification_service.h"
#include "notification_server_double.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

namespace platform::system {
namespace {

using tandrell::testkit::flushMessagesFrom;
using tandrell::testkit::NotificationServerDouble;

// Filled in by main before the tests run. It stays empty when the private bus did not start, and
// the tests then stop at their first assertion.
QString gBusAddress;

const QString kPayload = QStringLiteral(R"({"eventType":"chat","conversationId":"42"})");

// Toasts built here share id 20, so showing two in a row means replacing the first; the tests
// below rely on that.
Notification chatToast(QString body = QStringLiteral("Hello"), QString payload = kPayload) {
    return Notification{20, QStringLiteral("Support"), std::move(body), std::move(payload),
                        QStringLiteral("/run/user/1000/tandrell_notification_icon.png")};
}

// Gives each test a fresh server double and an initialized service, with the taps the service
// reports collected in a list.
class FreedesktopNotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(gBusAddress.isEmpty()) << "no private session bus";
        server = std::make_unique<NotificationServerDouble>();
        // The server has to be up before the service is initialized, since initialize fails when
        // no server answers.
        ASSERT_TRUE(server->start(gBusAddress));
        service = std::make_unique<FreedesktopNotificationService>();
        tandrell::testkit::waitFor(service->initialize(
            {QStringLiteral("Tandrell"), QStringLiteral("com.quillane.tandrell"), QString()},
            [this](const NotificationResponse& response) { taps.push_back(response); }));
    }
    void TearDown() override {
        // The service goes first, while the server it talks to is still there.
        service.reset();
        server.reset();
    }

    // Signals cross the bus asynchronously. Tests call this between a signal and a look at taps;
    // without it, an expectation of no taps could pass just because the signal had not arrived
    // yet.
    void flush() { tandrell::testkit::waitFor(flushMessagesFrom(server->connection())); }

    std::unique_ptr<NotificationServerDouble> server;
    std::unique_ptr<FreedesktopNotificationService> service;
    std::vector<NotificationResponse> taps;
};

TEST_F(FreedesktopNotificationServiceTest, ShowsWithTheAppNameTheImageAndOnlyTheClickAction) {
    tandrell::testkit::waitFor(service->show(chatToast()));
    ASSERT_EQ(server->notifications().size(), 1u);
    const auto& call = server->notifications()[0];
    EXPECT_EQ(call.appName, QStringLiteral("Tandrell"));
    // In the notification protocol, 0 means that nothing is replaced.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.appIcon, QString());
    EXPECT_EQ(call.summary, QStringLiteral("Support"));
    EXPECT_EQ(call.body, QStringLiteral("Hello"));
    // Actions travel as a flat list of key and label pairs. "default" is the key for a click on
    // the notification itself, and its label is left empty.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString()}));
    // The plain path given in the toast goes out as a file URL.
    EXPECT_EQ(call.hints.value(QStringLiteral("image-path")).toString(),
              QStringLiteral("file:///run/user/1000/tandrell_notification_icon.png"));
    // -1 leaves the time on screen to the server.
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(FreedesktopNotificationServiceTest, AnIdShownAgainReplacesItsNotificationAndCancelRemovesOnlyIt) {
    tandrell::testkit::waitFor(service->show(chatToast(QStringLiteral("first"))));
    tandrell::testkit::waitFor(service->show(chatToast(QStringLiteral("second"))));
    tandrell::testkit::waitFor(service->show(
        Notification{1, QStringLiteral("Incoming call"), QStringLiteral("Ann is calling you"),
                     QStringLiteral(R"({"eventType":"incoming_call","callId":"c-1"})"), std::nullopt}));
    // Three calls are expected: the first two carry id 20 and the third id 1, so replacesId runs
    // 0, the first server id, 0.
    const auto& calls = server->notifications();
    ASSERT_EQ(calls.size(), 3u);
    const uint chat = calls[0].id;
    EXPECT_EQ(calls[1].replacesId, chat);
    EXPECT_EQ(calls[1].id, chat);
    EXPECT_EQ(calls[2].replacesId, 0u);
    // The call notification was built without an image, so the hint is left out altogether, not
    // sent empty.
    EXPECT_FALSE(calls[2].hints.contains(QStringLiteral("image-path")));
    const uint call = calls[2].id;
    EXPECT_NE(call, chat);

    tandrell::testkit::waitFor(service->cancel(1));
    // cancel takes the application's number, here 1, while the server is asked to close the id it
    // assigned itself.
    EXPECT_EQ(server->closed(), std::vector<uint>{call});
    EXPECT_EQ(server->open(), std::vector<uint>{chat});
    // Nothing more to remove.
    tandrell::testkit::waitFor(service->cancel(1));
    tandrell::testkit::waitFor(service->cancel(7));
    // Neither the id already cancelled nor 7, which was not shown, leads to another close request.
    EXPECT_EQ(server->closed(), std::vector<uint>{call});
}

TEST_F(FreedesktopNotificationServiceTest, AClickOnTheServerReachesTheTapHandlerWithTheKeptPayload) {
    tandrell::testkit::waitFor(service->show(chatToast()));
    const uint id = server->notifications()[0].id;
    server->click(id);
    flush();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].id, 20);
    // The signal carries the key "default", but a plain click is handed on without an action id.
    EXPECT_EQ(taps[0].actionId, std::nullopt);
    // The server's signal holds just an id and an action key, so the payload must come from what
    // the service kept.
    EXPECT_EQ(taps[0].payload, kPayload);
    // The server closed it with the click: the next chat toast is a new one.
    tandrell::testkit::waitFor(service->show(chatToast()));
    EXPECT_EQ(server->notifications().back().replacesId, 0u);
}

TEST_F(FreedesktopNotificationServiceTest, SignalsFromAnyoneButTheAnsweringServerAreIgnored) {
    tandrell::testkit::waitFor(service->show(chatToast()));
    const uint id = server->notifications()[0].id;

    // Another connection forges the click.
    QDBusConnection forger = QDBusConnection::connectToBus(gBusAddress, QStringLiteral("forger"));
    ASSERT_TRUE(forger.isConnected());
    QDBusMessage forged = QDBusMessage::createSignal(
        QString::fromLatin1(FreedesktopNotificationService::kPath),
        QString::fromLatin1(FreedesktopNotificationService::kInterface), QStringLiteral("ActionInvoked"));
    // The forged signal matches a real click in path, interface, id and action; only its sender
    // differs.
    forged << id << QStringLiteral("default");
    ASSERT_TRUE(forger.send(forged));
    // The bus keeps order per sender, so the forger's own connection is flushed; flushing the
    // server's would say nothing about this message.
    tandrell::testkit::waitFor(flushMessagesFrom(forger));
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));

    // The server itself, for actions we never offered and ids we do not hold.
    Q_EMIT server->ActionInvoked(id, QStringLiteral("reply"));
    Q_EMIT server->ActionInvoked(id + 100, QStringLiteral("default"));
    flush();
    EXPECT_TRUE(taps.empty());

    // A new server takes the name; it never answered for our id.
    server.reset();
    // Takes over the same bus name on a new connection, so a check of the well-known name alone
    // would accept its signals.
    auto successor = std::make_unique<NotificationServerDouble>();
    ASSERT_TRUE(successor->start(gBusAddress));
    Q_EMIT successor->ActionInvoked(id, QStringLiteral("default"));
    tandrell::testkit::waitFor(flushMessagesFrom(successor->connection()));
    EXPECT_TRUE(taps.empty());
    // Its own notifications count; ours of the old server are forgotten.
    tandrell::testkit::waitFor(service->show(chatToast()));
    ASSERT_EQ(successor->notifications().size(), 1u);
    // Id 20 was shown before, but on the old server; passing that server's id here could replace
    // an unrelated notification.
    EXPECT_EQ(successor->notifications()[0].replacesId, 0u);
    successor->click(successor->notifications()[0].id);
    tandrell::testkit::waitFor(flushMessagesFrom(successor->connection()));
    // One tap in total: the genuine click counts and none of the earlier signals did.
    EXPECT_EQ(taps.size(), 1u);
    // The successor is a local and goes at the end of this body, before TearDown, so the service
    // is dropped ahead of it here.
    service.reset();
}

TEST_F(FreedesktopNotificationServiceTest, TheBodyIsEscapedForServersThatReadMarkup) {
    struct Case {
        bool markup;
        QString sent;
    };
    const QString body = QStringLiteral(R"(<b>x</b> & <a href="http://evil">y</a>)");
    // The same body is sent twice: a server that announces body-markup must get it escaped, the
    // other must get it unchanged, or users would see the entities as text.
    for (const Case& c :
         {Case{true, QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=&quot;http://evil&quot;"
                                    "&gt;y&lt;/a&gt;")},
          Case{false, body}}) {
        SCOPED_TRACE(c.markup);
        // Changed between two calls on one service, so the second case fails if the service holds
        // on to the capabilities of the first.
        server->capabilities = c.markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                        : QStringList{QStringLiteral("body")};
        tandrell::testkit::waitFor(service->show(chatToast(body)));
        EXPECT_EQ(server->notifications().back().body, c.sent);
        EXPECT_EQ(server->notifications().back().summary, QStringLiteral("Support"));
    }
}

// No server double runs here, so the default options reach a bus on which no notification server
// answers.
TEST(FreedesktopNotificationServiceAloneTest, WithoutAServerOrABusEveryCallFailsClearly) {
    ASSERT_FALSE(gBusAddress.isEmpty()) << "no private session bus";
    struct Case {
        const char* name;
        FreedesktopNotificationOptions options;
        const char* message;
    };
    // The attempt fails, but its name is what the second case passes in the options, giving the
    // service a connection that is not connected.
    QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    FreedesktopNotificationOptions noBus;
    noBus.connectionName = QStringLiteral("no-bus");
    const Case cases[] = {{"no server", {}, "no notification server answered"},
                          {"no bus", noBus, "no D-Bus session bus"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreedesktopNotificationService service(c.options);
        int taps = 0;
        // Success counts as a failure of the test. An exception of another type is not caught here
        // and fails the test as well.
        const auto expectClearFailure = [&](QCoro::Task<void> task) {
            try {
                tandrell::testkit::waitFor(std::move(task));
                ADD_FAILURE() << "succeeded";
            } catch (const NotificationError& error) {
                EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            }
        };
        expectClearFailure(service.initialize({QStringLiteral("Tandrell"), QString(), QString()},
                                              [&](const NotificationResponse&) { ++taps; }));
        // Called after initialize has already failed, and it must give the same clear message
        // again.
        expectClearFailure(service.show(chatToast()));
        tandrell::testkit::waitFor(service.cancel(20));  // nothing shown, nothing to remove
        EXPECT_EQ(taps, 0);
    }
}

}  // namespace
}  // namespace platform::system

int main(int argc, char** argv) {
    // Declared outside the block below so that the bus outlives the application object and its
    // connections.
    const tandrell::testkit::PrivateSessionBus bus(tandrell::testkit::PrivateSessionBus::Mode::busOnly);
    if (bus.failure().isEmpty()) {
        platform::system::gBusAddress = bus.address();
    }
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        // The result is kept in a variable so that the application is destroyed before main
        // returns and the bus goes.
        result = RUN_ALL_TESTS();
    }
    return result;
}
