// Owners destroyed while one of their tasks waits on a service: the caller hears of it at once, with the
// owner's own error; the work resumes into nothing (the address sanitizer leg watches every touch); its late
// result is dropped with a debug line; and nothing is published after the owner is gone.
#include "accounts/auth_cubit.h"
#include "api_server.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_errors.h"
#include "platform/realtime/realtime_subscription.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "realtime_server.h"
#include "shell/i18n/translations_delegate.h"
#include "testing/support/async_sinks.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tandrell::shell {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using tandrell::testkit::waitUntil;

// Long enough that only the owner's end can settle a waiting caller within the test's deadline.
constexpr std::chrono::milliseconds kNever = 1h;

constexpr const char* kEmail = "ann@example.test";
constexpr const char* kPassword = "Pass word 1";

// Gives callers with different result types the one type that OwnerCase::start returns. The value
// is dropped, but an exception passes through co_await to whoever waits. The task is taken by
// value, so the coroutine keeps it alive while suspended.
template <class T>
QCoro::Task<void> ignoringValue(QCoro::Task<T> task) {
    co_await task;
}

// The session holder's constructor asks for a notifier; this one swallows what it is told, as the
// test judges only the caller's error, the debug line and the stores.
class SilentNotifier : public core::ErrorNotifier {
public:
    void notify(const QString&, const QString&) override {}
};

// The gateway's side of the wire, scripted: it creates sessions and holds "attach" until released.
class ScriptedGateway : public QObject {
public:
    ScriptedGateway() : server_(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode) {
        // The Janus protocol over WebSocket is agreed by this subprotocol name during the
        // handshake.
        server_.setSupportedSubprotocols({QStringLiteral("janus-protocol")});
        QObject::connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            // A new connection replaces the one before it; the gateway talks to one client at a
            // time.
            socket_.reset(server_.nextPendingConnection());
            QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, this,
                             [this](const QString& text) { onMessage(Json::parse(text.toStdString())); });
        });
        // No port is named, so the system picks a free one, and url() reads it back.
        server_.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort())); }
    // The transaction of the held request doubles as the flag: empty means that no attach is
    // waiting.
    bool attachHeld() const { return !heldAttach_.empty(); }
    // Answers with the transaction kept from the request, which is how the client matches a reply
    // to its question. Call it only while attachHeld() is true. The transaction is then forgotten,
    // so that the gateway no longer reports a held request.
    void releaseAttach() {
        reply({{"janus", "success"}, {"transaction", heldAttach_}, {"data", {{"id", 2002}}}});
        heldAttach_.clear();
    }

private:
    // Answers "create" with session 1001 at once, keeps only the transaction of "attach" and sends
    // nothing for it, and acknowledges any other message so that it does not hang.
    void onMessage(const Json& message) {
        const std::string kind = message.value("janus", "");
        if (kind == "create") {
            reply({{"janus", "success"}, {"transaction", message["transaction"]}, {"data", {{"id", 1001}}}});
        } else if (kind == "attach") {
            heldAttach_ = message["transaction"].get<std::string>();
        } else {
            reply({{"janus", "ack"}, {"transaction", message["transaction"]}});
        }
    }
    void reply(const Json& message) { socket_->sendTextMessage(QString::fromStdString(message.dump())); }

    QWebSocketServer server_;
    // The server is the Qt parent of the sockets it hands out. Declared after it, this pointer
    // deletes the socket first, and the server then finds no child left to delete again.
    std::unique_ptr<QWebSocket> socket_;
    std::string heldAttach_;
};

// One owner of the table: started with a task waiting on its service, destroyed, then the service answers.
struct OwnerCase {
    // Shown through SCOPED_TRACE with each failure, to tell which case it came from.
    const char* name;
    std::function<QCoro::Task<void>()> start;  // returns the caller's wait once the service holds the task
    std::function<void()> destroy;
    std::function<void()> release;           // the service answers the held task
    const char* ownersError;                 // the caller's failure says this
    const char* droppedStep;                 // the debug line names this step
    std::function<void()> nothingPublished;  // checks, after the release, that the owner left no trace
};

// Holds the services, which outlive the owners, and the owners that the cases create and destroy.
// Each case function only builds its table entry; nothing starts until the test calls start(), so
// the four cases can share one fixture.
class OwnersDestroyedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(api.start(), 0);
        // The client is built with the fixture, before the server has an address, so it is given
        // one here.
        client.updateBaseUrl(api.baseUrl());
        api.store().addAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword),
                               QStringLiteral("Ann"));
        // The loader's case asks for "de", so the answer released late holds a real table that
        // could have been written to the cache.
        api.store().localeTables = {{"de", {{"appName", "Tandrell DE"}}}};
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(realtime.listen());
        // The token that the subscription's case connects with.
        realtime.addConnectToken(QStringLiteral("conn-1"), QStringLiteral("client-1"));
        TranslationsDelegate::resetMemoryCache();
    }

    OwnerCase sessionHolderDuringSilentSignIn() {
        return {"the session holder during silent sign-in",
                [this]() -> QCoro::Task<void> {
                    // Silent sign-in works from the remembered credentials, so they are written
                    // first, and each write is waited for before the holder is created.
                    for (const auto& [key, value] :
                         {std::pair{accounts::secure_keys::kRememberMe, "true"},
                          std::pair{accounts::secure_keys::kSavedEmail, kEmail},
                          std::pair{accounts::secure_keys::kSavedPassword, kPassword}}) {
                        tandrell::testkit::waitFor(
                            secureStore->write(QString::fromLatin1(key), QString::fromLatin1(value)));
                    }
                    // The double keeps the request to /login unanswered until releaseHeld() is
                    // called.
                    tandrell::testkit::ScriptedFailure hold;
                    hold.hold = true;
                    api.script(QStringLiteral("/login"), hold);
                    accounts::AuthCubit::Options options;
                    options.storage = storage;
                    options.secureStore = secureStore.get();
                    options.connectivity = connectivity;
                    // The holder's own time limit must not settle the caller, or the test would
                    // hear of a timeout and not of the owner's end.
                    options.silentSignInLimit = kNever;
                    cubit = std::make_unique<accounts::AuthCubit>(logger, repository, notifier, options);
                    tandrell::testkit::waitFor(cubit->restoreSessionTokens());
                    // A QCoro task starts running when it is called, so the request goes out
                    // without the caller being awaited first.
                    QCoro::Task<void> caller = ignoringValue(cubit->tryAutoLoginFromSavedCredentials());
                    // An EXPECT is used because this lambda returns a task, while a failing ASSERT
                    // would return nothing and not compile. Seeing the request held proves that
                    // the owner will be destroyed in the middle of its work.
                    EXPECT_TRUE(waitUntil([this] { return api.heldCount(QStringLiteral("/login")) == 1; }));
                    return caller;
                },
                [this] { cubit.reset(); },
                [this] { api.releaseHeld(QStringLiteral("/login")); },
                "the session holder was destroyed",
                "[AuthCubit] silent sign-in",
                [this] {
                    // Nothing stored gives an empty JSON value. The type is checked first, because
                    // value() throws on anything but an object.
                    const Json stored =
                        storage->read(QString::fromLatin1(accounts::kAuthStorageKey)).value_or(Json());
                    EXPECT_FALSE(stored.is_object() && stored.value("isLoggedIn", false)) << stored.dump();
                    // The released answer is a successful sign-in, so a holder that carried on
                    // could have left its access token here.
                    const auto token = tandrell::testkit::waitFor(
                        secureStore->read(QString::fromLatin1(accounts::secure_keys::kAccessToken)));
                    EXPECT_FALSE(token.has_value());
                }};
    }

    // Holds the loader in the middle of its fetch. Its cache goes to the fixture's temporary
    // folder, where the last step can look for the file that a late answer might have written.
    OwnerCase translationsLoader() {
        return {
            "the translations loader",
            [this]() -> QCoro::Task<void> {
                tandrell::testkit::ScriptedFailure hold;
                hold.hold = true;
                api.script(QStringLiteral("/getLocales"), hold);
                TranslationsDelegate::Options options;
                options.address = api.baseUrl() + QStringLiteral("/getLocales");
                options.supportDirectory = folder.path();
                // Keeps the loader's own timeout out of the way, so that its destruction is what
                // ends the wait.
                options.fetchTimeout = kNever;
                translations = std::make_unique<TranslationsDelegate>(options, logger);
                QCoro::Task<void> caller =
                    ignoringValue(translations->load(LocaleId::parse(QStringLiteral("de"))));
                EXPECT_TRUE(waitUntil([this] { return api.heldCount(QStringLiteral("/getLocales")) == 1; }));
                return caller;
            },
            [this] { translations.reset(); },
            [this] { api.releaseHeld(QStringLiteral("/getLocales")); },
            "the translations loader was destroyed",
            "translations fetch",
            [this] {
                EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("locales_cache/locales_v2.json"))))
                    << "the fetch of a destroyed loader wrote the cache";
            }};
    }

    // Destroys only the session. The client stays, and with it the connection, so the late reply
    // still arrives and finds its session gone.
    OwnerCase gatewaySession() {
        return {"a gateway session",
                [this]() -> QCoro::Task<void> {
                    platform::gateway::GatewayOptions options;
                    options.endpoint = gateway.url();
                    options.transactionTimeout = kNever;
                    // Keeps the session from sending messages of its own while attach is held.
                    options.keepAliveInterval = kNever;
                    gatewayClient = std::make_unique<platform::gateway::GatewayClient>(options);
                    // Creating a session is answered at once, so this wait ends; only the attach
                    // that follows is held.
                    session = tandrell::testkit::waitFor(gatewayClient->createSession());
                    QCoro::Task<void> caller =
                        ignoringValue(session->attach(QStringLiteral("janus.plugin.audiobridge")));
                    EXPECT_TRUE(waitUntil([this] { return gateway.attachHeld(); }));
                    return caller;
                },
                [this] { delete session; },
                [this] { gateway.releaseAttach(); },
                "the gateway session was destroyed",
                "gateway attach",
                [this] {
                    // The search runs from the client, since the session that would have held the
                    // handle no longer exists.
                    EXPECT_TRUE(gatewayClient->findChildren<platform::gateway::PluginHandle*>().isEmpty())
                        << "a handle was attached to a destroyed session";
                }};
    }

    // Holds the subscription while it waits for its channel token. The client is connected first,
    // so that the token is the only thing still missing before a subscribe command could be sent.
    OwnerCase realtimeSubscription() {
        return {"a real-time subscription",
                [this]() -> QCoro::Task<void> {
                    platform::realtime::ClientOptions options;
                    options.url = realtime.url();
                    options.token = QStringLiteral("conn-1");
                    options.timeout = kNever;
                    realtimeClient = std::make_unique<platform::realtime::RealtimeClient>(options);
                    realtimeClient->connectToServer();
                    EXPECT_TRUE(waitUntil([this] {
                        return realtimeClient->state() ==
                               platform::realtime::RealtimeClient::State::Connected;
                    }));
                    // The server is told of the token that is released later, so a wrongly sent
                    // subscribe would be for a token it knows.
                    realtime.addSubscriptionToken(QStringLiteral("sub-chat"), QStringLiteral("chat:1"));
                    platform::realtime::SubscriptionOptions subscription;
                    // The application's token endpoint, held until the case releases it.
                    subscription.getToken = [gate = channelToken](QString) -> QCoro::Task<QString> {
                        // The captured gate lives in the lambda object, which can be destroyed
                        // together with the subscription, and not in the coroutine's frame. The
                        // wait is therefore taken into a local before suspending, and nothing
                        // after co_await touches the capture.
                        QCoro::Task<QString> waiting = gate.wait();
                        const QString token = co_await waiting;
                        co_return token;
                    };
                    channel = realtimeClient->newSubscription(QStringLiteral("chat:1"), subscription);
                    channel->subscribe();
                    // The caller waits for the subscription to become ready, with a limit too long
                    // to end the wait itself.
                    return channel->ready(kNever);
                },
                [this] { delete channel; },
                [this] { channelToken.succeed(QStringLiteral("sub-chat")); },
                "subscription removed",
                "real-time channel token",
                [this] {
                    // Counts what the server received, so even a command sent on behalf of a
                    // subscription that is gone would show.
                    EXPECT_EQ(realtime.commandCount(QStringLiteral("subscribe")), 0)
                        << "a destroyed subscription subscribed";
                }};
    }

    std::vector<std::string> lines;
    // Writes into the vector declared just above, which must stay above so that it outlives the
    // logger.
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};
    tandrell::testkit::ScriptedReachability reachability;
    // Members are built in the order they are declared: this service takes the reachability above
    // it, the API client takes the logger and this service, and the repository takes the client.
    // Keep that order when adding one.
    std::shared_ptr<core::ConnectivityService> connectivity =
        std::make_shared<core::ConnectivityService>(reachability);
    tandrell::testkit::ApiServer api;
    core::DioClient client{logger, connectivity, std::make_shared<core::SessionHooks>()};
    core::AuthRepository repository{client, logger};
    SilentNotifier notifier;
    // Shared, so the test can still read it once the session holder that used it is destroyed.
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::shared_ptr<platform::system::MemorySecureStore> secureStore =
        std::make_shared<platform::system::MemorySecureStore>();
    QTemporaryDir folder;
    ScriptedGateway gateway;
    tandrell::testkit::RealtimeServer realtime;
    // The subscription's token endpoint waits on this, and the case's release step settles it.
    platform::async::Completion<QString> channelToken;

    // The owners come after the services they use, so whatever is left at the end of a test is
    // destroyed before those services.
    std::unique_ptr<accounts::AuthCubit> cubit;
    std::unique_ptr<TranslationsDelegate> translations;
    std::unique_ptr<platform::gateway::GatewayClient> gatewayClient;
    // Deleted by the case's destroy step and not used afterwards; the pointer is left dangling.
    platform::gateway::GatewaySession* session = nullptr;
    std::unique_ptr<platform::realtime::RealtimeClient> realtimeClient;
    // Like the session, deleted by hand in its case while its client lives on.
    platform::realtime::RealtimeSubscription* channel = nullptr;
};

// Runs each case in the same order: start, destroy, hear the caller's error, release the service,
// wait for the debug line, then look for traces. Destroying before releasing is the point of the
// test, as it makes the result come too late.
TEST_F(OwnersDestroyedTest, TheCallerFailsAtOnceAndTheLateResultLeavesNoTrace) {
    for (const OwnerCase& c : {sessionHolderDuringSilentSignIn(), translationsLoader(), gatewaySession(),
                               realtimeSubscription()}) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so lines and failures of one owner are not taken for those
        // of the next.
        tandrell::testkit::SinkCapture sinks;
        QCoro::Task<void> caller = c.start();
        c.destroy();
        // The service still holds the task: only the owner's end can settle the caller now.
        std::string failure;
        // waitFor() passes on the exception that the task ended with. If the task succeeds,
        // ADD_FAILURE records it without throwing, the text stays empty, and the check below fails
        // as well.
        try {
            tandrell::testkit::waitFor(std::move(caller));
            ADD_FAILURE() << "the caller of a destroyed owner succeeded";
        } catch (const std::exception& error) {
            failure = error.what();
        }
        EXPECT_NE(failure.find(c.ownersError), std::string::npos) << failure;

        auto dropped =
            sinks.debugLineWith(std::string("result of ") + c.droppedStep + " dropped: its owner is gone");
        // The wait for the debug line is set up before the release, so that a line written at once
        // is not missed. For the session it reads "result of gateway attach dropped: its owner is
        // gone".
        c.release();
        tandrell::testkit::waitFor(std::move(dropped));
        // Checked only after the debug line has come, which shows that the late result was dealt
        // with; any sooner, finding no trace would prove nothing.
        c.nothingPublished();
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(sinks.failures.empty()) << sinks.failures.front();
    }
}

}  // namespace
}  // namespace tandrell::shell
