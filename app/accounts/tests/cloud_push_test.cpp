// The cloud-push holder, and the background push handler that nothing registers on the desktop.
#include "accounts/background_push_handler.h"
#include "accounts/firebase_messaging_cubit.h"
#include "accounts/local_notification_manager.h"
#include "core/logging/logger_repository.h"
#include "notification_server_double.h"
#include "platform/system/freedesktop_notification_service.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

namespace tandrell::accounts::testkit {

extern QString gBusAddress;

namespace {

using core::models::Json;

// Calls the initialisation twice and expects one emission. The controllers exist from
// construction; initialisation only publishes their streams into the state, which is why both
// streams are empty before it.
TEST(FirebaseMessagingCubitTest, InitPublishesTheControllersStreamsOnce) {
    core::LoggerRepository logger([](std::string_view) {});
    FirebaseMessagingCubit cubit(logger);
    const FirebaseMessagingState initial = cubit.state();
    EXPECT_TRUE(initial.firebaseMessage.empty());
    EXPECT_TRUE(initial.firebaseNewToken.empty());
    EXPECT_FALSE(initial.data);
    // rfind with position 0 can match only at the start, so this is a starts-with check. The text
    // after the prefix is left out of the comparison.
    EXPECT_EQ(initial.toString().rfind("FirebaseMessagingState(data: null, firebaseMessageController: ", 0),
              0u)
        << initial.toString();

    int published = 0;
    auto subscription = cubit.listen([&](const FirebaseMessagingState&) { ++published; });
    tandrell::testkit::waitFor(cubit.initFirebaseMessaging());
    tandrell::testkit::waitFor(cubit.initFirebaseMessaging());
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 1);
    const FirebaseMessagingState& ready = cubit.state();
    // The controller is the same object before and after, so whoever took it from the initial
    // state still feeds the published stream.
    EXPECT_EQ(ready.firebaseMessageController, initial.firebaseMessageController);
    EXPECT_EQ(ready.firebaseMessage, ready.firebaseMessageController->stream());
    EXPECT_EQ(ready.firebaseNewToken, ready.firebaseNewTokenController->stream());
    EXPECT_NE(ready, initial);

    // Equality: the controllers by identity, `data` not at all.
    FirebaseMessagingState other = ready;
    other.data = Json{{"x", 1}};
    EXPECT_EQ(other, ready);
    EXPECT_EQ(other.hash(), ready.hash());
    // One exchanged controller is enough to make two states differ, even though the new one is as
    // empty of events as a fresh one can be.
    other.firebaseNewTokenController = std::make_shared<PushTokenController>();
    EXPECT_NE(other, ready);

    // What is added reaches the stream's listeners.
    std::vector<QString> tokens;
    auto listening = ready.firebaseNewToken.listen([&](const QString& t) { tokens.push_back(t); });
    ready.firebaseNewTokenController->add(QStringLiteral("t-1"));
    // After the cancel the controller still accepts tokens, but this listener no longer gets them:
    // t-1 is recorded and t-2 is not.
    listening.cancel();
    ready.firebaseNewTokenController->add(QStringLiteral("t-2"));
    EXPECT_EQ(tokens, std::vector<QString>{QStringLiteral("t-1")});
}

// A set-up that ends when the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Counts the entry before looking at the gate, so passes through an open gate are counted too.
    // The flag is tested first because a signal emitted earlier would not come again, and a late
    // caller would wait for ever.
    QCoro::Task<void> pass() {
        ++entered;
        if (!open_) {
            auto opened = qCoro(this, &Gate::opened);
            co_await opened;
        }
    }
    void open() {
        // The flag is set before the signal, so code that runs during the emission and calls
        // pass() goes straight through.
        open_ = true;
        Q_EMIT opened();
    }
    int entered = 0;

Q_SIGNALS:
    void opened();

private:
    bool open_ = false;
};

// Runs the handler over a real notification manager and service, with the server double at the far
// end of the private bus. The lines vector is declared before the logger whose sink writes to it,
// and the manager after the service and folder it uses, so destruction in reverse order takes the
// users away first.
class BackgroundPushHandlerTest : public ::testing::Test {
protected:
    BackgroundPushHandlerTest() : logger([this](std::string_view line) { lines.emplace_back(line); }) {}

    void SetUp() override {
        ASSERT_FALSE(gBusAddress.isEmpty()) << "no private session bus";
        ASSERT_TRUE(server.start(gBusAddress));
        ASSERT_TRUE(folder.isValid());
        LocalNotificationManager::Options options;
        options.iconFolder = [this] {
            return folder.path();
        };
        notifications = std::make_unique<LocalNotificationManager>(service, logger, std::move(options));
        tandrell::testkit::waitFor(notifications->init());
    }

    // The callbacks read signedIn, callUnderWay and the manager when they are called, not when
    // they are made, so a test can flip a flag after the handler has been built.
    BackgroundPushServices services() {
        BackgroundPushServices made;
        made.logger = &logger;
        made.setUp = [this] {
            return gate.pass();
        };
        made.signedIn = [this] {
            return signedIn;
        };
        made.deviceId = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("this-device");
        };
        made.callUnderWay = [this] {
            return callUnderWay;
        };
        made.cancelIncomingCallFsi = [this](std::string state, std::string uuid) -> QCoro::Task<void> {
            cancelled.emplace_back(std::move(state), std::move(uuid));
            co_return;
        };
        made.notifications = [this] {
            return notifications.get();
        };
        made.callSetUpDelay = std::chrono::milliseconds(1);
        return made;
    }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::vector<std::string> lines;
    core::LoggerRepository logger;
    tandrell::testkit::NotificationServerDouble server;
    platform::system::FreedesktopNotificationService service;
    QTemporaryDir folder;
    std::unique_ptr<LocalNotificationManager> notifications;
    Gate gate;
    bool signedIn = true;
    bool callUnderWay = false;
    std::vector<std::pair<std::string, std::string>> cancelled;
};

TEST_F(BackgroundPushHandlerTest, MessagesByEventType) {
    struct Case {
        const char* name;
        Json data;
        bool toast;
        bool cancelsFsi;
    };
    // The one message that should cancel the incoming-call notice: the call ended as a duplicate
    // and was accepted by a device other than "this-device", the id that services() reports. Two
    // cases below copy it and change a single member, which shows that both conditions count.
    const Json duplicate{{"eventType", "call"},
                         {"state", "end_duplicate"},
                         {"uuid", "call-1"},
                         {"acceptedByDeviceId", "other-device"}};
    const Case cases[] = {
        {"chat with a message", Json{{"eventType", "chat"}, {"message", "Hi"}, {"senderUserName", "Bob"}},
         true, false},
        {"chat without a message", Json{{"eventType", "chat"}, {"message", ""}}, false, false},
        {"update", Json{{"eventType", "updateApp"}, {"title", "New version"}}, true, false},
        {"call accepted on another device", duplicate, false, true},
        {"call accepted here",
         [&] {
             Json d = duplicate;
             d["acceptedByDeviceId"] = "this-device";
             return d;
         }(),
         false, false},
        {"call, another state",
         [&] {
             Json d = duplicate;
             d["state"] = "ringing";
             return d;
         }(),
         false, false},
        {"unknown", Json{{"eventType", "other"}}, false, false},
    };
    // Opened beforehand, so the set-up completes without waiting and its time limit plays no part
    // here.
    gate.open();
    BackgroundPushHandler handler(services());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's list grows over the whole loop, so the check is on the difference: the
        // first chat takes it from 0 to 1 and the update from 1 to 2, while the other cases leave
        // it as it was.
        const std::size_t toasts = server.notifications().size();
        cancelled.clear();
        tandrell::testkit::waitFor(
            handler.firebaseMessagingBackgroundHandler(PushMessage{c.data, std::nullopt}));
        EXPECT_EQ(server.notifications().size(), toasts + (c.toast ? 1u : 0u));
        EXPECT_EQ(cancelled.size(), c.cancelsFsi ? 1u : 0u);
        if (c.cancelsFsi) {
            EXPECT_EQ(cancelled[0], std::make_pair(std::string("end_duplicate"), std::string("call-1")));
        }
    }
    EXPECT_EQ(gate.entered, 1) << "the set-up runs once per worker";

    // Signed out, or a call under way here: the notice stays.
    for (const auto& [in, underWay] : {std::pair{false, false}, std::pair{true, true}}) {
        // Each pass breaks one condition for the same message that cancelled the notice above:
        // first signed out with no call, then signed in with a call under way.
        signedIn = in;
        callUnderWay = underWay;
        cancelled.clear();
        tandrell::testkit::waitFor(
            handler.firebaseMessagingBackgroundHandler(PushMessage{duplicate, std::nullopt}));
        EXPECT_TRUE(cancelled.empty());
    }
}

TEST_F(BackgroundPushHandlerTest, ASlowSetUpIsGivenUpAtItsLimitAndAFailureIsLogged) {
    BackgroundPushServices slow = services();
    // The gate is still closed, so this set-up cannot finish in time. The handler has to give up
    // after 20 ms and still show the chat toast, which the count of one confirms.
    slow.setUpLimit = std::chrono::milliseconds(20);
    BackgroundPushHandler handler(std::move(slow));
    tandrell::testkit::waitFor(handler.firebaseMessagingBackgroundHandler(
        PushMessage{Json{{"eventType", "chat"}, {"message", "Hi"}}, std::nullopt}));
    EXPECT_TRUE(logged(
        "firebaseMessagingBackgroundHandler: init exceeded 20ms budget; continuing with partial state"));
    EXPECT_EQ(server.notifications().size(), 1u);
    // Lets a set-up still waiting at the gate run on before the second half begins.
    gate.open();

    // A failing set-up: logged, never thrown.
    BackgroundPushServices failing = services();
    failing.setUp = []() -> QCoro::Task<void> {
        throw std::runtime_error("store locked");
        // Not reached, but it makes the lambda a coroutine. The exception is then kept in the task
        // and comes out where the task is awaited, not at the call that creates it.
        co_return;
    };
    BackgroundPushHandler broken(std::move(failing));
    tandrell::testkit::waitFor(broken.firebaseMessagingBackgroundHandler(
        PushMessage{Json{{"eventType", "updateApp"}}, std::nullopt}));
    EXPECT_TRUE(logged(
        "[firebaseMessagingBackgroundHandler] Error in firebaseMessagingBackgroundHandler: store locked"));
}

}  // namespace
}  // namespace tandrell::accounts::testkit

#include "cloud_push_test.moc"
