// The desktop notifications through the Linux notification service, against the notification-server double
// on a private session bus.
#include "accounts/local_notification_manager.h"
#include "core/logging/logger_repository.h"
#include "notification_server_double.h"
#include "platform/system/freedesktop_notification_service.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

namespace tandrell::accounts::testkit {

// Set by the test's main: the private bus every test here uses.
extern QString gBusAddress;

namespace {

using platform::system::NotificationResponse;
using tandrell::testkit::flushMessagesFrom;
using tandrell::testkit::NotificationServerDouble;

// Gives an empty array when the asset cannot be opened. A comparison with it therefore needs a
// separate check that it is not empty, or two missing files would count as equal.
QByteArray assetBytes() {
    QFile asset(QString::fromLatin1(kNotificationIconAsset));
    return asset.open(QIODevice::ReadOnly) ? asset.readAll() : QByteArray();
}

// Keeps the manager, the notification service and the server double as separate pointers, so a
// test can rebuild the first two or take the server away. What the manager hands on is recorded in
// opened, relayed and focused.
class LocalNotificationManagerTest : public ::testing::Test {
protected:
    LocalNotificationManagerTest() : logger([this](std::string_view line) { lines.emplace_back(line); }) {}

    void SetUp() override {
        ASSERT_FALSE(gBusAddress.isEmpty()) << "no private session bus";
        ASSERT_TRUE(iconFolder.isValid());
        server = std::make_unique<NotificationServerDouble>();
        ASSERT_TRUE(server->start(gBusAddress));
        startManager();
    }
    // The manager works on a reference to the service and has to go before it. The server goes
    // last, so both can still reach it while they shut down.
    void TearDown() override {
        manager.reset();
        service.reset();
        server.reset();
    }

    // Also called from within tests to start afresh. The old manager is dropped before the service
    // is replaced, because it holds a reference to that service. An empty folder means the
    // fixture's temporary one.
    void startManager(QString folder = {}) {
        manager.reset();
        service = std::make_unique<platform::system::FreedesktopNotificationService>();
        LocalNotificationManager::Options options;
        // Spells out the key and its parameters instead of translating, so a test sees both. The
        // key incomingCallBody with callerName Ann becomes "tr:incomingCallBody callerName=Ann".
        options.translate = [](const QString& key, const LocalNotificationManager::Options::Params& params) {
            QString text = QStringLiteral("tr:") + key;
            for (const auto& [name, value] : params) {
                text += QLatin1Char(' ') + name + QLatin1Char('=') + value;
            }
            return text;
        };
        options.iconFolder = [this, folder] {
            return folder.isEmpty() ? iconFolder.path() : folder;
        };
        options.focusWindow = [this]() -> QCoro::Task<void> {
            ++focused;
            co_return;
        };
        manager = std::make_unique<LocalNotificationManager>(*service, logger, std::move(options));
        manager->setConversationOpener([this](std::int64_t id) -> QCoro::Task<void> {
            // Recorded before the possible throw, so a failing opener still leaves a trace that it
            // was asked.
            opened.push_back(id);
            if (openerFails) {
                throw std::runtime_error("conversation list not loaded");
            }
            co_return;
        });
        manager->setCallActionRelay(
            [this](std::string event, core::models::Json payload) -> QCoro::Task<void> {
                relayed.emplace_back(std::move(event), std::move(payload));
                co_return;
            });
        // The opener and the relay are in place before init, and the wait returns when init has
        // ended. A test therefore starts with the icon copy already made, or with the warning
        // about it already logged.
        tandrell::testkit::waitFor(manager->init());
    }

    // A click on the server travels over the bus and arrives later. Waiting until the messages of
    // the server's connection have been delivered gives a check such as "nothing was opened" its
    // meaning.
    void flush() { tandrell::testkit::waitFor(flushMessagesFrom(server->connection())); }
    QString iconPath() const { return iconFolder.filePath(QString::fromLatin1(kNotificationIconFileName)); }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::vector<std::string> lines;
    core::LoggerRepository logger;
    QTemporaryDir iconFolder;
    std::unique_ptr<NotificationServerDouble> server;
    std::unique_ptr<platform::system::FreedesktopNotificationService> service;
    std::unique_ptr<LocalNotificationManager> manager;
    std::vector<std::int64_t> opened;
    std::vector<std::pair<std::string, core::models::Json>> relayed;
    int focused = 0;
    bool openerFails = false;
};

TEST_F(LocalNotificationManagerTest, BothToastsReachTheServerWithTheIconCopy) {
    tandrell::testkit::waitFor(manager->showIncomingCallNotification("call-7", "Ann"));
    tandrell::testkit::waitFor(manager->showChatNotification(
        QStringLiteral("Hello there"), core::models::Json{{"eventType", "chat"}, {"conversationId", "42"}},
        QStringLiteral("Support team")));
    const auto& calls = server->notifications();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].appName, QStringLiteral("Tandrell"));
    EXPECT_EQ(calls[0].summary, QStringLiteral("tr:incomingCall"));
    EXPECT_EQ(calls[0].body, QStringLiteral("tr:incomingCallBody callerName=Ann"));
    EXPECT_EQ(calls[1].appName, QStringLiteral("Tandrell"));
    EXPECT_EQ(calls[1].summary, QStringLiteral("Support team"));
    EXPECT_EQ(calls[1].body, QStringLiteral("Hello there"));
    for (const auto& call : calls) {
        // A replaced id of 0 asks for a new toast. Actions go over the bus as pairs of id and
        // label; "default" stands for a click on the toast itself, which is why its label can be
        // empty.
        EXPECT_EQ(call.replacesId, 0u);
        EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString()}));
        EXPECT_EQ(call.hints.value(QStringLiteral("image-path")).toString(),
                  QUrl::fromLocalFile(iconPath()).toString());
    }
    QFile copy(iconPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Guards the comparison that follows, which two empty arrays would pass.
    EXPECT_FALSE(assetBytes().isEmpty());
    EXPECT_EQ(copy.readAll(), assetBytes());
}

TEST_F(LocalNotificationManagerTest, ANewChatToastReplacesTheLastAndCancelRemovesOnlyTheCallToast) {
    const core::models::Json payload{{"eventType", "chat"}, {"conversationId", "42"}};
    tandrell::testkit::waitFor(
        manager->showChatNotification(QStringLiteral("first"), payload, QStringLiteral("Support")));
    tandrell::testkit::waitFor(manager->showIncomingCallNotification("call-7", "Ann"));
    tandrell::testkit::waitFor(
        manager->showChatNotification(QStringLiteral("second"), payload, QStringLiteral("Support")));
    const auto& calls = server->notifications();
    ASSERT_EQ(calls.size(), 3u);
    // The second chat toast names the first one's id even though a call toast was shown in
    // between, so the manager keeps the chat id apart from the call id.
    EXPECT_EQ(calls[2].replacesId, calls[0].id);
    const uint chat = calls[0].id;
    const uint call = calls[1].id;

    tandrell::testkit::waitFor(manager->cancelNotification());
    // Three toasts were sent but two are on show, as the second chat took over the first one's id.
    // Cancelling closes the call toast and leaves that chat id open.
    EXPECT_EQ(server->closed(), std::vector<uint>{call});
    EXPECT_EQ(server->open(), std::vector<uint>{chat});
}

TEST_F(LocalNotificationManagerTest, AClickOnTheServerOpensTheChatToastsConversation) {
    tandrell::testkit::waitFor(manager->showIncomingCallNotification("call-7", "Ann"));
    tandrell::testkit::waitFor(manager->showChatNotification(
        QStringLiteral("Hello"), core::models::Json{{"eventType", "chat"}, {"conversationId", "42"}},
        QStringLiteral("Support")));
    // The call toast: nothing.
    server->click(server->notifications()[0].id);
    flush();
    EXPECT_TRUE(opened.empty());
    server->click(server->notifications()[1].id);
    flush();
    EXPECT_EQ(opened, std::vector<std::int64_t>{42});
    EXPECT_EQ(focused, 0) << "a chat click does not bring the window forward";
}

// Runs every case twice, through the foreground and the background entry point. Both must open the
// same conversation or relay the same number of events; they differ in whether the window comes
// forward.
TEST_F(LocalNotificationManagerTest, TapsByPayloadAndAction) {
    struct Case {
        const char* name;
        std::optional<QString> actionId;
        std::optional<QString> payload;
        std::vector<std::int64_t> opened;
        std::optional<std::string> relayed;
    };
    // The id is text here, as opposed to the number in the second case; both forms must lead to a
    // conversation. The accept case carries this payload too and must open nothing, because the
    // call action takes precedence over the chat.
    const QString chat42 = QStringLiteral(R"({"eventType":"chat","conversationId":"42"})");
    const Case cases[] = {
        {"chat, id as text", std::nullopt, chat42, {42}, std::nullopt},
        {"chat, id as number",
         std::nullopt,
         QStringLiteral(R"({"eventType":"chat","conversationId":7})"),
         {7},
         {}},
        {"chat, id not a number",
         std::nullopt,
         QStringLiteral(R"({"eventType":"chat","conversationId":"x1"})"),
         {},
         {}},
        {"chat without an id", std::nullopt, QStringLiteral(R"({"eventType":"chat"})"), {}, {}},
        {"incoming call",
         std::nullopt,
         QStringLiteral(R"({"eventType":"incoming_call","callId":"c"})"),
         {},
         {}},
        {"update", std::nullopt, QStringLiteral(R"({"eventType":"updateApp"})"), {}, {}},
        {"an array", std::nullopt, QStringLiteral("[1, 2]"), {}, {}},
        {"text that is not JSON", std::nullopt, QStringLiteral("{conversationId: 42"), {}, {}},
        {"nested too deep",
         std::nullopt,
         QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']')),
         {},
         {}},
        {"no payload", std::nullopt, std::nullopt, {}, {}},
        {"accept", QStringLiteral("ACCEPT_ACTION"), chat42, {}, "ACCEPT_CALL"},
        {"reject", QStringLiteral("REJECT_ACTION"), std::nullopt, {}, "END_CALL"},
        {"hang up", QStringLiteral("HANGUP_BUTTON"), std::nullopt, {}, "END_CALL"},
        {"stop remote access",
         QStringLiteral("STOP_REMOTE_ACCESS_BUTTON"),
         std::nullopt,
         {},
         "STOP_REMOTE_ACCESS"},
        {"another action on a chat toast", QStringLiteral("OPEN"), chat42, {42}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        relayed.clear();
        focused = 0;
        tandrell::testkit::waitFor(
            manager->onDidReceiveNotificationResponse(NotificationResponse{20, c.actionId, c.payload}));
        EXPECT_EQ(opened, c.opened);
        // An assertion rather than an expectation, because the element at index 0 is read further
        // down.
        ASSERT_EQ(relayed.size(), c.relayed ? 1u : 0u);
        EXPECT_EQ(focused, c.relayed ? 1 : 0);
        if (c.relayed) {
            // The action id is turned into the relay's event name. Rejecting and hanging up both
            // arrive as END_CALL, so the receiver cannot tell them apart by the event.
            EXPECT_EQ(relayed[0].first, *c.relayed);
            // The payload map goes along, an empty one when there is none.
            EXPECT_EQ(relayed[0].second, c.payload ? core::models::Json::parse(c.payload->toStdString())
                                                   : core::models::Json::object());
        }
        // In the background: the same, without the window.
        opened.clear();
        relayed.clear();
        focused = 0;
        tandrell::testkit::waitFor(
            manager->notificationTapBackground(NotificationResponse{20, c.actionId, c.payload}));
        // Lets work that was posted but not awaited run before the counts are read, so a late
        // attempt to bring the window forward would show.
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(relayed.size(), c.relayed ? 1u : 0u);
        EXPECT_EQ(focused, 0);
    }
    // A failing opener is logged, never thrown.
    openerFails = true;
    // The wait would pass on an exception from the task, so reaching the next line shows that the
    // manager caught the opener's error.
    tandrell::testkit::waitFor(
        manager->onDidReceiveNotificationResponse(NotificationResponse{20, std::nullopt, chat42}));
    EXPECT_TRUE(logged("Error handling notification tap: conversation list not loaded"));
}

TEST_F(LocalNotificationManagerTest, TheIconCopyIsMadeAgainWhenGoneAndNeverStopsAToast) {
    const core::models::Json payload{{"eventType", "chat"}, {"conversationId", "1"}};
    // The copy was made during init, so the removal must succeed. The next toast has to notice the
    // gap and write the file again.
    ASSERT_TRUE(QFile::remove(iconPath()));
    tandrell::testkit::waitFor(
        manager->showChatNotification(QStringLiteral("a"), payload, QStringLiteral("t")));
    EXPECT_TRUE(QFileInfo::exists(iconPath()));

    // A link put in its place is replaced, not written through.
    const QString elsewhere = iconFolder.filePath(QStringLiteral("elsewhere"));
    // The temporary object creates an empty file and closes it at the end of the statement. Its
    // size is still 0 later on, which shows that the icon's bytes did not go through the link.
    QFile(elsewhere).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::remove(iconPath()));
    ASSERT_TRUE(QFile::link(elsewhere, iconPath()));
    tandrell::testkit::waitFor(
        manager->showChatNotification(QStringLiteral("b"), payload, QStringLiteral("t")));
    EXPECT_FALSE(QFileInfo(iconPath()).isSymLink());
    EXPECT_EQ(QFileInfo(elsewhere).size(), 0);

    // A folder that cannot hold it: a warning, and the toast goes out without a picture.
    const QString blocked = iconFolder.filePath(QStringLiteral("a-file"));
    // An ordinary file stands where a folder is needed, so the path "a-file/inside" cannot be
    // created, whatever rights the test runs with.
    QFile(blocked).open(QIODevice::WriteOnly);
    // Forgets the first manager's output, so the warning must come from the one started next.
    lines.clear();
    startManager(blocked + QStringLiteral("/inside"));
    EXPECT_TRUE(logged("[Notifications] Failed to materialise notification icon: "));
    tandrell::testkit::waitFor(
        manager->showChatNotification(QStringLiteral("c"), payload, QStringLiteral("t")));
    EXPECT_FALSE(server->notifications().back().hints.contains(QStringLiteral("image-path")));
    EXPECT_EQ(server->notifications().back().body, QStringLiteral("c"));
}

// Covers where title and body come from. A group with a name uses the name as title and puts the
// sender before the text, as in "Bob: Hi". Without a name the group flag has no effect and the
// sender's client name becomes the title. With no data at all, the message's notification part
// supplies both.
TEST_F(LocalNotificationManagerTest, PushMessagesBecomeChatToastsTitledByTheirRules) {
    struct Case {
        const char* name;
        core::models::Json data;
        std::optional<PushNotificationPart> part;
        QString title;
        QString body;
    };
    using Json = core::models::Json;
    // The second case leaves out the sender and carries its text in "body" instead of "message",
    // so it checks two fallbacks at once: no prefix before the text, and the other member as its
    // source.
    const Case cases[] = {
        {"group with a sender",
         Json{{"isGroup", "true"},
              {"conversationName", "Billing"},
              {"senderUserName", "Bob"},
              {"message", "Hi"}},
         std::nullopt, QStringLiteral("Billing"), QStringLiteral("Bob: Hi")},
        {"group without a sender", Json{{"isGroup", "true"}, {"conversationName", "Billing"}, {"body", "Hi"}},
         std::nullopt, QStringLiteral("Billing"), QStringLiteral("Hi")},
        {"group flag without a name",
         Json{{"isGroup", "true"}, {"senderClientName", "Cy"}, {"message", "Hi"}}, std::nullopt,
         QStringLiteral("Cy"), QStringLiteral("Hi")},
        {"title member", Json{{"title", "News"}, {"message", "Update"}}, std::nullopt, QStringLiteral("News"),
         QStringLiteral("Update")},
        {"notification part", Json::object(),
         PushNotificationPart{QStringLiteral("Part title"), QStringLiteral("Part body")},
         QStringLiteral("Part title"), QStringLiteral("Part body")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tandrell::testkit::waitFor(manager->showNotification(PushMessage{c.data, c.part}));
        EXPECT_EQ(server->notifications().back().summary, c.title);
        EXPECT_EQ(server->notifications().back().body, c.body);
    }
    // The data map is the payload a click hands back.
    tandrell::testkit::waitFor(manager->showNotification(
        PushMessage{Json{{"eventType", "chat"}, {"conversationId", "9"}, {"message", "m"}}, {}}));
    server->click(server->notifications().back().id);
    flush();
    EXPECT_EQ(opened, std::vector<std::int64_t>{9});
}

TEST_F(LocalNotificationManagerTest, WithoutANotificationServerInitWarnsAndEachToastFails) {
    // The server goes before the manager is rebuilt, so init meets a bus with nobody answering for
    // notifications.
    server.reset();
    lines.clear();
    // Contains the wait for init, so coming back from it shows that a missing server is a warning
    // there and not an exception. The toasts below do throw, and their callers have to expect
    // that.
    startManager();
    EXPECT_TRUE(logged("[Notifications] No notification server, toasts will fail: "));
    EXPECT_THROW(tandrell::testkit::waitFor(manager->showIncomingCallNotification("c", "Ann")),
                 platform::system::NotificationError);
    EXPECT_THROW(tandrell::testkit::waitFor(manager->showChatNotification(
                     QStringLiteral("b"), core::models::Json::object(), QStringLiteral("t"))),
                 platform::system::NotificationError);
    // This query still answers with an empty object when there is no server, unlike the calls that
    // show a toast.
    EXPECT_EQ(tandrell::testkit::waitFor(manager->hasChatNotification()), core::models::Json::object());
}

}  // namespace
}  // namespace tandrell::accounts::testkit
