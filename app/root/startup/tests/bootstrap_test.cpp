/*
 * Runs the start-up sequence with replaced steps, and once with the real ones, and judges it by
 * its log lines, by flags and by the services it leaves behind. The steps from quickSteps end at
 * once, so a test swaps in only the slow or failing ones it needs. A Gate stands for a slow
 * operation and shows whether the bootstrap waited for it or went on. Where order matters, the
 * tests compare the positions of lines in the log.
 */
#include "root/startup/bootstrap.h"
#include "accounts/desktop_push_token_manager.h"
#include "accounts/firebase_messaging_cubit.h"
#include "calls/call_cubit.h"
#include "core/storage/initialize_hydrated_storage.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/system/application_support_directory.h"
#include "startup_fixture.h"
#include "testing/support/wait_for.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <algorithm>

#include <regex>

namespace tandrell::shell {
namespace {

// An operation that ends when the test opens the gate.
class Gate : public QObject {
    Q_OBJECT
public:
    // Waits only while the gate is shut, since the signal of an open gate has already gone by. The
    // flag is set after the wait, so it stays false as long as the operation hangs. The coroutine
    // uses this object when it resumes, so the gate must outlive it.
    QCoro::Task<void> pass() {
        if (!open_) {
            auto opened = qCoro(this, &Gate::opened);
            co_await opened;
        }
        passed = true;
    }
    void open() {
        // Set before the signal, so that code run from inside the emit already finds the gate
        // open.
        open_ = true;
        Q_EMIT opened();
    }
    bool passed = false;

Q_SIGNALS:
    void opened();

private:
    bool open_ = false;
};

QCoro::Task<void> nothing() {
    co_return;
}

class BootstrapTest : public testkit::StartupFixture {
protected:
    static constexpr std::chrono::milliseconds kShortTierLimit{50};

    // Gives a set of steps that end without waiting, under a tier limit of 50 ms. Two of them
    // record in the fixture that they ran; a test that replaces one of these gives up its flag.
    BootstrapSteps quickSteps() {
        BootstrapSteps steps;
        steps.tierLimit = kShortTierLimit;
        steps.varsInit = &nothing;
        steps.openStore = &nothing;
        steps.initLocalNotifications = &nothing;
        steps.restoreSession = &nothing;
        steps.voipSetup = [this]() -> QCoro::Task<void> {
            voipSetupRan = true;
            co_return;
        };
        steps.initCloudPush = &nothing;
        steps.initPushTokenManager = [this]() -> QCoro::Task<void> {
            pushTokenManagerStarted = true;
            co_return;
        };
        return steps;
    }
    // The elapsed milliseconds of the start-up line with this label.
    long elapsedOf(const std::string& label) const {
        // A missing label, or a line without the elapsed part, gives -1, which fails a check
        // against the limit. From "bootstrap: +57ms Tier 1" the pattern takes 57.
        const int at = indexOf(logged, label);
        if (at < 0) {
            return -1;
        }
        std::smatch match;
        const std::regex pattern("bootstrap: \\+([0-9]+)ms ");
        return std::regex_search(logged[at], match, pattern) ? std::stol(match[1]) : -1;
    }

    bool voipSetupRan = false;
    bool pushTokenManagerStarted = false;
};

TEST_F(BootstrapTest, ASlowTierOneWarnsThenGoesOnWhileTheOperationFinishesLater) {
    Gate slowStore;
    BootstrapSteps steps = quickSteps();
    steps.openStore = [&] {
        return slowStore.pass();
    };
    tandrell::testkit::waitFor(bootstrapTandrell(steps));

    const int warning = indexOf(logged, "bootstrap: Tier 1 timed out after 50ms; continuing");
    const int tierDone = indexOf(logged, "Tier 1 (storage + localNotif + waManager) done");
    ASSERT_GE(warning, 0);
    EXPECT_GT(tierDone, warning);
    // The tier's line comes when its limit has passed, and says so.
    EXPECT_GE(elapsedOf("Tier 1 (storage + localNotif + waManager) done"), kShortTierLimit.count());
    EXPECT_TRUE(voipSetupRan);
    EXPECT_GE(indexOf(logged, "bootstrap complete"), 0);
    // Still false after the bootstrap has returned: the limit ended the wait for the store, not
    // the store's operation.
    EXPECT_FALSE(slowStore.passed);

    // The operation was not cancelled and ends once it is let through. Waiting for that here also
    // keeps the gate alive until its coroutine is done with it.
    slowStore.open();
    EXPECT_TRUE(waitUntil([&] { return slowStore.passed; }));
}

TEST_F(BootstrapTest, ATierTwoFailureEndsTheBootstrap) {
    BootstrapSteps steps = quickSteps();
    Gate slowPush;
    steps.voipSetup = []() -> QCoro::Task<void> {
        // Makes the lambda a coroutine, so the exception is kept in the task and reaches whoever
        // awaits it.
        co_await nothing();
        throw std::runtime_error("engine set-up broke");
    };
    // The failure is reported only after the other operation of the tier has ended.
    steps.initCloudPush = [&] {
        return slowPush.pass();
    };
    // The timer fires only when the event loop runs, which is inside waitFor. Should it fire
    // before the push step starts, pass() finds the gate open and goes straight on, so the test
    // cannot hang.
    QTimer::singleShot(0, &slowPush, &Gate::open);
    try {
        tandrell::testkit::waitFor(bootstrapTandrell(steps));
        ADD_FAILURE() << "the bootstrap succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "engine set-up broke");
    }
    EXPECT_TRUE(slowPush.passed);
    // Tier 1 has its line, while a negative index shows that the lines of tier 2 and of completion
    // were not written.
    EXPECT_GE(indexOf(logged, "Tier 1 (storage + localNotif + waManager) done"), 0);
    EXPECT_LT(indexOf(logged, "Tier 2 (voipSetup, FCM skipped) done"), 0);
    EXPECT_LT(indexOf(logged, "bootstrap complete"), 0);
}

TEST_F(BootstrapTest, ThePushTokenManagerStartsAfterTierTwoWithoutBeingAwaited) {
    BootstrapSteps steps = quickSteps();
    Gate slowManager;
    steps.initPushTokenManager = [&] {
        return slowManager.pass();
    };
    tandrell::testkit::waitFor(bootstrapTandrell(steps));
    EXPECT_GE(indexOf(logged, "bootstrap complete"), 0);
    EXPECT_FALSE(slowManager.passed);
    slowManager.open();
    EXPECT_TRUE(waitUntil([&] { return slowManager.passed; }));

    // Not started when tier 2 fails.
    steps = quickSteps();
    steps.voipSetup = []() -> QCoro::Task<void> {
        throw std::runtime_error("engine set-up broke");
        // Not reached, but without it the lambda would be a plain function that throws before it
        // returns a task.
        co_return;
    };
    EXPECT_ANY_THROW(tandrell::testkit::waitFor(bootstrapTandrell(steps)));
    // The first run used the gate in place of this step and so left the flag alone; only the
    // second run, with fresh steps, could have set it.
    EXPECT_FALSE(pushTokenManagerStarted);
}

TEST_F(BootstrapTest, RunsEveryStepInOrderWithTheRealServices) {
    QTemporaryDir folder;
    // The folder "none" does not exist, so loading the file fails; the check on the printed lines
    // below shows that start-up carries on.
    Vars::setEnvAssetPath(folder.filePath(QStringLiteral("none/.env")));
    // A call an earlier run left in the store, which the call engine's set-up clears.
    calls::CallState leftOver;
    leftOver.ongoingCall = calls::AppCallData{};
    leftOver.ongoingCall->uuid = "call-left-over";
    leftOver.ongoingCall->state = "connected";
    leftOver.ongoingCall->callStatus = core::models::CallStatus::connected;
    {
        auto store = tandrell::testkit::waitFor(core::initializeHydratedStorage());
        tandrell::testkit::waitFor(store->write(QStringLiteral("CallCubit"), leftOver.toJson()));
        // Leaves no storage in the registry, so the bootstrap has to open the store itself and
        // meets the left-over call there.
        platform::state::HydratedStorageRegistry::install(nullptr);
    }
    std::vector<std::string> created;
    Vars::setCreationObserver([&](std::string_view entry) { created.emplace_back(entry); });
    BootstrapSteps steps;  // the product's own operations and limits
    tandrell::testkit::waitFor(bootstrapTandrell(steps));
    // The observer writes into a local vector. Removing it here also keeps the holders first used
    // by the checks below out of the list.
    Vars::setCreationObserver({});
    // The stored base-URL override is in the API client before the session holder sends anything.
    const auto position = [&](const char* entry) {
        return std::find(created.begin(), created.end(), entry) - created.begin();
    };
    // An entry that was not created gets the position created.size(), so this fails if the
    // configuration holder is missing.
    EXPECT_LT(position("appConfigurationCubit"), position("authCubit"));
    const std::vector<std::string> labels{"ms Vars.init done",
                                          "release-channel=",
                                          "[Notifications] No notification server, toasts will fail: ",
                                          "ms Tier 1 (storage + localNotif + waManager) done",
                                          "ms Tier 2 (voipSetup, FCM skipped) done",
                                          "ms bootstrap complete"};
    // Starting at -1 accepts a first match at index 0. Each label must then lie beyond the one
    // before it, and a missing one has a negative index and fails.
    int previous = -1;
    for (const auto& label : labels) {
        const int at = indexOf(logged, label);
        EXPECT_GT(at, previous) << label;
        previous = at;
    }
    EXPECT_TRUE(contains(printed, "Vars.init: failed to load .env (continuing): "));
    EXPECT_FALSE(contains(logged, "timed out"));
    EXPECT_FALSE(contains(logged, "absent"));
    // The call must be gone from memory and, as checked next, from the store, or the following
    // start would bring it back.
    EXPECT_EQ(Vars::callCubit().state(), calls::CallState{});
    const auto stored =
        platform::state::HydratedStorageRegistry::require()->read(QStringLiteral("CallCubit"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(calls::CallState::fromJson(*stored), calls::CallState{});
    // Tier 2 set up the cloud-push holder's streams; the push-token manager is bound to the session.
    EXPECT_FALSE(Vars::firebaseMessagingCubit().state().firebaseMessage.empty());
    // The bootstrap does not await the manager, so it may still be starting at this point.
    EXPECT_TRUE(waitUntil([] { return Vars::desktopPushTokenManager().initialized(); }));
}

}  // namespace
}  // namespace tandrell::shell

#include "bootstrap_test.moc"
