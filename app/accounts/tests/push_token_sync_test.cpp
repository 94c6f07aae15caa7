/*
 * Exercises push token synchronisation at two levels: the rules for merging, comparing and posting
 * lists, and a desktop manager that registers this device through the session. The rule tests call
 * plain functions with tables of cases, while the rest run a signed-in session against a scripted
 * server and judge it by recorded requests, log lines and published state. In the session tests a
 * sync reads the server's list, posts what differs and reads again, and calls queue behind one
 * another. The manager starts attempts from session publications, so its tests wait until it has
 * settled before counting requests.
 */
#include "accounts/push_token_sync.h"
#include "accounts/desktop_push_token_manager.h"
#include "session_fixture.h"

#include "platform/system/preference_store.h"

#include <QFile>
#include <QTemporaryDir>

namespace tandrell::accounts::testkit {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ScriptedFailure;

// The manager tests use this one id both as the device id and as the tail of the reachability
// token, so expected tokens and markers are built from it.
const QString kDeviceId = QStringLiteral("6f1c2d3e-0000-4000-8000-00000000d00d");

// isPushKit is left at its default, which is why the keys expected below read false in that
// position. An omitted device id stays nullopt, which is a different input from an empty string;
// the presence cases use both.
PushMessageToken entry(std::string type, std::string token,
                       std::optional<std::string> deviceId = std::nullopt) {
    PushMessageToken made;
    made.type = std::move(type);
    made.token = std::move(token);
    made.deviceId = std::move(deviceId);
    return made;
}

// Keeps order and duplicates, so comparing two results is stricter than sameTokenSet, which
// ignores order.
std::vector<std::string> keysOf(const PushTokenList& list) {
    std::vector<std::string> keys;
    for (const auto& e : list) {
        keys.push_back(comparisonKey(e));
    }
    return keys;
}

// An entry's slot depends on its type and device id. A desired entry replaces what is in its slot
// and goes to the end, while server entries outside the slot keep their place in front.
TEST(PushTokenSyncRulesTest, TheMergePutsEachDesiredEntryInItsSlot) {
    const PushMessageToken desktop = entry("windows", "desktop-reachability:d1", "d1");
    struct Case {
        const char* name;
        PushTokenList server;
        PushTokenList desired;
        std::vector<std::string> merged;
    };
    // Keys read type, token, isPushKit and device id, with null for no device id. In the third
    // case old-token carries no device id, so the windows entry for d1 displaces it and lands
    // after android. In the fourth, d2 is another device and both stay. In the last, the entry
    // without a device id also clears the one for d1 placed just before it, leaving windows|b
    // alone.
    const Case cases[] = {
        {"empty server", {}, {desktop}, {"windows|desktop-reachability:d1|false|d1"}},
        {"already there", {desktop}, {desktop}, {"windows|desktop-reachability:d1|false|d1"}},
        {"same type without a device id is replaced",
         {entry("windows", "old-token"), entry("android", "fcm-1", "phone")},
         {desktop},
         {"android|fcm-1|false|phone", "windows|desktop-reachability:d1|false|d1"}},
        {"same type, another device is kept",
         {entry("windows", "desktop-reachability:d2", "d2")},
         {desktop},
         {"windows|desktop-reachability:d2|false|d2", "windows|desktop-reachability:d1|false|d1"}},
        {"an empty token only clears its slot",
         {entry("windows", "desktop-reachability:d1", "d1"), entry("ios", "apns-1", "pad")},
         {entry("windows", "", "d1")},
         {"ios|apns-1|false|pad"}},
        {"desired entries in order, a later one clearing an earlier",
         {},
         {entry("windows", "a", "d1"), entry("windows", "b")},
         {"windows|b|false|null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(mergePushTokens(c.server, c.desired)), c.merged);
    }
}

TEST(PushTokenSyncRulesTest, PresenceOnTheServerAndWhatCountsAsTheSameList) {
    struct Presence {
        const char* name;
        PushMessageToken wanted;
        PushTokenList server;
        bool present;
    };
    // Type, token and device id must all agree for an entry to count as present. An empty device
    // id equals none on either side: wanting none matches a server entry with "", but wanting ""
    // does not match one held for d1.
    const Presence presence[] = {
        {"same device", entry("windows", "t", "d1"), {entry("windows", "t", "d1")}, true},
        {"device id dropped by the server", entry("windows", "t", "d1"), {entry("windows", "t")}, false},
        {"another device", entry("windows", "t", "d1"), {entry("windows", "t", "d2")}, false},
        {"no device id wanted", entry("windows", "t"), {entry("windows", "t", "")}, true},
        {"no device id wanted, server has one",
         entry("windows", "t", ""),
         {entry("windows", "t", "d1")},
         false},
        {"another type", entry("windows", "t", "d1"), {entry("linux", "t", "d1")}, false},
    };
    for (const Presence& c : presence) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AuthCubit::tokenPresentOnServer(c.wanted, c.server), c.present);
    }
    const PushTokenList list{entry("windows", "a", "d1"), entry("android", "b")};
    // Swapping the two entries gives the same set; dropping one, or adding a device id to one,
    // does not.
    EXPECT_TRUE(sameTokenSet(list, PushTokenList{list[1], list[0]}));
    EXPECT_FALSE(sameTokenSet(list, PushTokenList{list[0]}));
    EXPECT_FALSE(sameTokenSet(list, PushTokenList{list[0], entry("android", "b", "x")}));
    // The tail is the last eight characters, so 0123456789 gives 23456789. A token shorter than
    // that comes back whole.
    EXPECT_EQ(tokenTail("desktop-reachability:0123456789"), "23456789");
    EXPECT_EQ(tokenTail("short"), "short");
}

// Adds push token helpers to the session fixture. Tests sign in first, because account()
// dereferences the store's entry for accountId.
class PushTokenTest : public SessionFixture {
protected:
    void signIn() { signInAccount(); }
    tandrell::testkit::Account& account() { return *server.store().account(accountId); }
    // One number per post, in the order sent, so {25, 1} means a full chunk followed by a single
    // entry. Requests accumulate until clearRequests, so a test that wants a fresh count has to
    // clear them first.
    std::vector<std::size_t> postedSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& request : server.requestsTo(QStringLiteral("/setPushMessageTokens"))) {
            sizes.push_back(request.json->at("pushMessageTokens").size());
        }
        return sizes;
    }
    // A line whose whole message is `message`.
    bool loggedExactly(const std::string& message) const {
        // The match is closed on both sides: a colon and space in front and the colour reset
        // sequence behind. A longer message that merely starts with the expected text therefore
        // fails.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(": " + message + "\x1b[0m") != std::string::npos;
        });
    }
    // A visible change of the session that leaves the tokens alone.
    void publishName(const std::string& name) {
        AuthState next = cubit->state();
        next.clientName = name;
        cubit->publish(next);
    }
};

// Each case lists the sizes of the posts it expects, whether the last one still carried device
// ids, whether the call threw and whether the retry warning was logged.
TEST_F(PushTokenTest, PostingGoesInChunksAndRetriesARejectionOnceWithoutDeviceIds) {
    PushTokenList many;
    // One more than fits in a chunk: entries 0 to 24 fill the first post and token-25 goes alone
    // in the second.
    for (int i = 0; i < 26; ++i) {
        many.push_back(entry("t" + std::to_string(i), "token-" + std::to_string(i), "d" + std::to_string(i)));
    }
    struct Case {
        const char* name;
        PushTokenList desired;
        std::function<void()> arrange;
        std::vector<std::size_t> posts;
        bool deviceIdsInLastPost;
        bool fails;
        bool warned;
    };
    // An empty list is still sent, as one post with zero entries. A 400 or 500 leads to a second
    // post without device ids, but only if the first one had some; with nothing to strip, the 500
    // is passed on after one post. A timeout is passed on after one post as well, with the device
    // ids still in it.
    const Case cases[] = {
        {"empty list", {}, [] {}, {0}, false, false, false},
        {"26 entries", many, [] {}, {25, 1}, true, false, false},
        {"400 with device ids",
         {entry("windows", "w", "d1")},
         [this] { server.store().pushTokenSwitches.rejectDeviceIds = true; },
         {1, 1},
         false,
         false,
         true},
        {"500 with device ids, then refused again",
         {entry("windows", "w", "d1")},
         [this] { answer(QStringLiteral("/setPushMessageTokens"), ApiReply::message(500, "down"), 2); },
         {1, 1},
         false,
         true,
         true},
        {"500 without device ids",
         {entry("windows", "w")},
         [this] { answer(QStringLiteral("/setPushMessageTokens"), ApiReply::message(500, "down")); },
         {1},
         false,
         true,
         false},
        {"no answer in time",
         {entry("windows", "w", "d1")},
         [this] {
             // The stalled request never gets an answer, so the client's own timeout has to end
             // it; a short one keeps the test quick.
             client.dio().options().inactivityTimeout = std::chrono::milliseconds(100);
             ScriptedFailure stall;
             stall.stall = true;
             script(QStringLiteral("/setPushMessageTokens"), stall);
         },
         {1},
         true,
         true,
         false},
    };
    signIn();
    const auto defaultTimeout = client.dio().options().inactivityTimeout;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one client and one server. Without this reset the 100 ms timeout,
        // leftover scripts, switches or log lines of one case would carry over into the next.
        client.dio().options().inactivityTimeout = defaultTimeout;
        server.clearRequests();
        server.clearScripts();
        server.store().pushTokenSwitches = {};
        lines.clear();
        c.arrange();
        bool failed = false;
        try {
            run(postPushTokens(repository, logger, c.desired));
        } catch (...) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(postedSizes(), c.posts);
        const auto posts = server.requestsTo(QStringLiteral("/setPushMessageTokens"));
        // Has to be fatal, since posts.back() below needs at least one element.
        ASSERT_FALSE(posts.empty());
        bool deviceIds = false;
        for (const Json& sent : posts.back().json->at("pushMessageTokens")) {
            deviceIds = deviceIds || sent.contains("deviceId");
        }
        EXPECT_EQ(deviceIds, c.deviceIdsInLastPost);
        if (c.posts.size() == 2 && c.desired.size() == 26) {
            EXPECT_EQ(posts[1].json->at("pushMessageTokens")[0].at("token"), "token-25");
        }
        // The status is taken from the start of the case name, so a 400 case must keep that
        // prefix. For the cases that expect no warning, this checks that the 500 variant of the
        // line is absent.
        const std::string status = std::string(c.name).rfind("400", 0) == 0 ? "400" : "500";
        EXPECT_EQ(loggedExactly("syncPushMessageTokens: backend rejected deviceId token metadata (status=" +
                                status + "); retrying without deviceId for compatibility"),
                  c.warned);
    }
}

TEST_F(PushTokenTest, ASyncPostsOnlyWhatChangesAndVerifiesTheServersListAfterwards) {
    signIn();
    const PushMessageToken desktop = entry("windows", "desktop-reachability:d1", "d1");
    // Seeds the server with another type's token, so the test can tell a post of the changed entry
    // from a post of the whole merged list.
    account().pushTokens = Json::array({Json{{"token", "fcm-1"}, {"type", "android"}, {"isPushKit", false}}});

    PushTokenList result = run(cubit->syncPushMessageTokens({desktop}));
    // One entry is posted although the merged list has two: android is already on the server, and
    // the post leaves it there.
    EXPECT_EQ(postedSizes(), std::vector<std::size_t>{1});
    EXPECT_EQ(keysOf(result), (std::vector<std::string>{"android|fcm-1|false|null", comparisonKey(desktop)}));
    EXPECT_EQ(cubit->state().localPushMessageTokens, result);
    EXPECT_TRUE(
        loggedExactly("syncPushMessageTokens: upserted 1 token(s); server now has 2; types=[windows]"));

    // The server holds it now: nothing is posted, the session keeps the merged list.
    server.clearRequests();
    result = run(cubit->syncPushMessageTokens({desktop}));
    EXPECT_TRUE(postedSizes().empty());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/getPushMessageTokens")).size(), 1u);
    EXPECT_TRUE(sameTokenSet(result, cubit->state().localPushMessageTokens));

    // A server that drops device ids: the verification names the missing entry by its end only.
    server.store().pushTokenSwitches.rejectDeviceIds = true;
    lines.clear();
    const PushMessageToken second = entry("windows", "desktop-reachability:abcdef0123", "d2");
    result = run(cubit->syncPushMessageTokens({second}));
    EXPECT_FALSE(AuthCubit::tokenPresentOnServer(second, result));
    // The escape for the ellipsis takes exactly four hex digits, so the c after it is the first of
    // the token's last eight characters and not part of the escape.
    EXPECT_TRUE(loggedExactly(
        "syncPushMessageTokens: windows missing from server after upsert (token=\u2026cdef0123)"));
    // The whole token must not reach the log, even when the sync has something to report about it.
    EXPECT_FALSE(anyLineContains("desktop-reachability:abcdef0123"));
}

TEST_F(PushTokenTest, CallsRunOneAfterAnotherAndAFailedOneNeverBlocksTheNext) {
    signIn();
    // Holding the first read gives the other two calls time to overtake it if they were not
    // queued. Its eventual 500 makes the first call fail, so the queue also has to move on after
    // an exception.
    ScriptedFailure held;
    held.hold = true;
    held.reply = ApiReply::message(500, QStringLiteral("list unavailable"));
    script(QStringLiteral("/getPushMessageTokens"), held);

    std::vector<std::string> finished;
    // The name and list are taken by value because they must live in the coroutine's frame across
    // the wait. The captures are references held by the closure, so track and finished have to
    // outlive the three tasks. Exceptions are turned into entries in finished, which leaves run()
    // nothing to rethrow.
    const auto track = [&](std::string name, PushTokenList desired) -> QCoro::Task<void> {
        try {
            QCoro::Task<PushTokenList> syncing = cubit->syncPushMessageTokens(std::move(desired));
            co_await syncing;
            finished.push_back(name + " ok");
        } catch (...) {
            finished.push_back(name + " failed");
        }
    };
    // These tasks start running when called, not when awaited, so the calls are queued in this
    // order before run() is reached.
    auto first = track("first", {entry("windows", "w1", "d1")});
    auto second = track("second", {entry("linux", "l1", "d1")});
    auto third = track("third", {entry("windows", "w1", "d1")});
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getPushMessageTokens")) == 1; }));
    // Only the first has reached the server.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1u);
    server.releaseHeld(QStringLiteral("/getPushMessageTokens"));
    run(std::move(first));
    run(std::move(second));
    run(std::move(third));
    EXPECT_EQ(finished, (std::vector<std::string>{"first failed", "second ok", "third ok"}));
    // The first's read; then the second's read, post and re-read; then the third's, each after the one
    // before.
    std::vector<QString> paths;
    for (const auto& request : server.requests()) {
        paths.push_back(request.path);
    }
    const QString get = QStringLiteral("/getPushMessageTokens");
    const QString set = QStringLiteral("/setPushMessageTokens");
    EXPECT_EQ(paths, (std::vector<QString>{get, get, set, get, get, set, get}));
    const auto posts = server.requestsTo(set);
    ASSERT_EQ(posts.size(), 2u);
    // The failed first call never posted, so the first post is linux from the second call. The
    // windows entry comes from the third, which still found it absent from the server.
    EXPECT_EQ(posts[0].json->at("pushMessageTokens")[0].at("type"), "linux");
    EXPECT_EQ(posts[1].json->at("pushMessageTokens")[0].at("type"), "windows");
}

// Runs the manager against a real preference file in a temporary folder. A test may set
// deviceIdFailure to make the device id lookup throw.
class DesktopPushTokenManagerTest : public PushTokenTest {
protected:
    void SetUp() override {
        PushTokenTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        preferences = std::make_unique<platform::system::PreferenceStore>(prefsPath());
    }
    // The manager holds a raw pointer to the preferences and is bound to the session, so it is
    // settled and destroyed before the base fixture takes the session down.
    void TearDown() override {
        if (manager) {
            settleManager();
            manager.reset();
        }
        PushTokenTest::TearDown();
    }
    QString prefsPath() const { return folder.filePath(QStringLiteral("shared_preferences.json")); }
    DesktopPushTokenManager& makeManager() {
        DesktopPushTokenManager::Options options;
        options.preferences = preferences.get();
        options.deviceId = [this]() -> QCoro::Task<QString> {
            // This is a coroutine, so the exception is stored in the task and surfaces where the
            // manager awaits the id, not where it calls the function. The flag is read at each
            // call, so a test can flip it after the manager exists.
            if (deviceIdFailure) {
                throw std::runtime_error("keyring locked");
            }
            co_return kDeviceId;
        };
        manager = std::make_unique<DesktopPushTokenManager>(std::move(options));
        return *manager;
    }
    // Until no attempt runs and none is about to start; a manager that never settles fails the test.
    void settleManager() {
        for (int round = 0; round < 50; ++round) {
            ASSERT_TRUE(waitUntil([&] { return !manager->syncing(); }));
            // Publications of the last attempt are delivered now and may start another.
            QCoreApplication::processEvents();
            if (!manager->syncing()) {
                return;
            }
        }
        FAIL() << "the manager keeps starting attempts";
    }
    // Reads the file itself and not the store, so it shows what was really written. A file that
    // cannot be opened gives an empty array, which is distinct from the "{}" of a store with no
    // keys.
    QByteArray prefsOnDisk() const {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Counts list reads and not posts. An attempt that changes something adds two, one that finds
    // nothing new adds one.
    std::size_t reads() { return server.requestsTo(QStringLiteral("/getPushMessageTokens")).size(); }
    PushMessageToken desktop() const {
        return entry("windows", ("desktop-reachability:" + kDeviceId).toStdString(), kDeviceId.toStdString());
    }

    // Members are destroyed in reverse order, so the manager goes before the preferences it points
    // to, and both go before the folder that holds the file.
    QTemporaryDir folder;
    std::unique_ptr<platform::system::PreferenceStore> preferences;
    std::unique_ptr<DesktopPushTokenManager> manager;
    bool deviceIdFailure = false;
};

TEST_F(DesktopPushTokenManagerTest, RegistersThisDesktopAndKeepsTheMarkerOnDisk) {
    signIn();
    run(makeManager().init(*cubit, logger));
    settleManager();
    EXPECT_TRUE(AuthCubit::tokenPresentOnServer(desktop(), cubit->state().localPushMessageTokens));
    const auto posts = server.requestsTo(QStringLiteral("/setPushMessageTokens"));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json->at("pushMessageTokens"),
              Json::array({Json{{"token", "desktop-reachability:" + kDeviceId.toStdString()},
                                {"type", "windows"},
                                {"isPushKit", false},
                                {"deviceId", kDeviceId.toStdString()}}}));
    // The marker joins type, token and device id with colons, so the id appears twice: once as the
    // token's tail and once by itself. The comparison covers the whole file, so any other key in
    // it would fail the test.
    const std::string marker = ("windows:desktop-reachability:" + kDeviceId + ":" + kDeviceId).toStdString();
    EXPECT_EQ(prefsOnDisk(), QByteArray::fromStdString(R"({"tandrell.desktop_push_token_last_synced_v1":")" +
                                                       marker + "\"}"));
    EXPECT_TRUE(loggedExactly("DesktopPushTokenManager: synced windows reachability token (deviceId=" +
                              kDeviceId.toStdString() + ")"));

    // Signing out removes the tokens on the server and the marker here.
    run(cubit->logout(false));
    settleManager();
    EXPECT_EQ(prefsOnDisk(), QByteArray("{}"));
    EXPECT_EQ(account().pushTokens, Json::array());
}

TEST_F(DesktopPushTokenManagerTest, InitBindsOnceAndForceResyncNeedsIt) {
    signIn();
    makeManager();
    // A recognisable value shows that forceResync leaves the marker alone while the manager is not
    // bound to a session.
    preferences->setString(QString::fromLatin1(kDesktopPushTokenMarkerKey), QStringLiteral("stale"));
    run(manager->forceResync());
    EXPECT_EQ(reads(), 0u);
    EXPECT_EQ(preferences->getString(QString::fromLatin1(kDesktopPushTokenMarkerKey)),
              QStringLiteral("stale"));

    // The second init must not add a second listener; the read counts below would show one.
    run(manager->init(*cubit, logger));
    run(manager->init(*cubit, logger));
    settleManager();
    const std::size_t afterInit = reads();
    // The attempt's read, post and re-read, then the follow-up of its own publication, which finds nothing
    // new.
    EXPECT_EQ(afterInit, 3u);

    // One listener: one publication, one attempt.
    publishName("Ann B.");
    settleManager();
    EXPECT_EQ(reads(), afterInit + 1);

    // The count is checked without settling, so the awaited resync must have done its read by the
    // time it returns. One read is enough because the server already holds the entry.
    run(manager->forceResync());
    EXPECT_EQ(reads(), afterInit + 2);
    EXPECT_NE(preferences->getString(QString::fromLatin1(kDesktopPushTokenMarkerKey)),
              QStringLiteral("stale"));
}

TEST_F(DesktopPushTokenManagerTest, RequestsDuringAnAttemptCollapseIntoOneFollowUp) {
    signIn();
    run(makeManager().init(*cubit, logger));
    settleManager();
    const std::size_t before = reads();

    ScriptedFailure held;
    held.hold = true;
    script(QStringLiteral("/getPushMessageTokens"), held);
    // The first name starts an attempt that stays held at its read. The next two arrive while it
    // is running.
    publishName("one");
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getPushMessageTokens")) == 1; }));
    publishName("two");
    publishName("three");
    // Publications are delivered through the event loop, so this makes sure that both reach the
    // manager before the held read is let go.
    QCoreApplication::processEvents();
    server.releaseHeld(QStringLiteral("/getPushMessageTokens"));
    settleManager();
    // One read for the held attempt and one for the shared follow-up. A follow-up per publication
    // would have made three.
    EXPECT_EQ(reads(), before + 2);
}

TEST_F(DesktopPushTokenManagerTest, FailuresAreLoggedAndARequestedFollowUpStillRuns) {
    signIn();
    makeManager();
    deviceIdFailure = true;
    // Not wrapped in a try block: init has to finish normally although the lookup throws, with the
    // failure visible in the log alone.
    run(manager->init(*cubit, logger));
    settleManager();
    EXPECT_TRUE(logged("DesktopPushTokenManager: sync failed: keyring locked"));
    // The device id is looked up before the server is contacted, so a failure there costs no
    // request.
    EXPECT_EQ(reads(), 0u);

    deviceIdFailure = false;
    answer(QStringLiteral("/getPushMessageTokens"), ApiReply::message(500, QStringLiteral("down")));
    // The earlier failure line begins with the text checked next, so it has to go for that check
    // to prove the second failure.
    lines.clear();
    run(manager->forceResync());
    settleManager();
    EXPECT_TRUE(logged("DesktopPushTokenManager: sync failed: "));
    EXPECT_EQ(preferences->getString(QString::fromLatin1(kDesktopPushTokenMarkerKey)), std::nullopt);

    // A server that drops device ids takes the entry without; the manager says it is missing.
    server.store().pushTokenSwitches.rejectDeviceIds = true;
    lines.clear();
    run(manager->forceResync());
    settleManager();
    EXPECT_TRUE(loggedExactly("DesktopPushTokenManager: windows missing from server after sync"));
    // The marker is written only once the entry is confirmed on the server, so a sync that ends
    // without that confirmation leaves none.
    EXPECT_EQ(preferences->getString(QString::fromLatin1(kDesktopPushTokenMarkerKey)), std::nullopt);
    EXPECT_TRUE(cubit->state().isLoggedIn);
}

TEST_F(DesktopPushTokenManagerTest, AServerAnsweringInVaryingOrderDoesNotStartEndlessAttempts) {
    signIn();
    account().pushTokens = Json::array({Json{{"token", "fcm-1"}, {"type", "android"}, {"isPushKit", false}},
                                        Json{{"token", "apns-1"}, {"type", "ios"}, {"isPushKit", true}}});
    // With the order changing between reads, a comparison that depended on order would see a new
    // list each time, publish it and start another attempt. Comparing as sets breaks that loop.
    server.store().pushTokenSwitches.reorder = true;
    run(makeManager().init(*cubit, logger));
    settleManager();
    const std::size_t settled = reads();
    // An upper bound: read, re-read and at most one follow-up.
    EXPECT_LE(settled, 3u);
    // Quiet afterwards: another round of events starts nothing.
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->syncing());
    EXPECT_EQ(reads(), settled);
    // The two seeded tokens survive next to the one this desktop added.
    EXPECT_EQ(cubit->state().localPushMessageTokens.size(), 3u);
}

TEST_F(DesktopPushTokenManagerTest, NotSignedInNothingIsSent) {
    // Starts the session without signing in, so the manager is bound but has no account to sync.
    // The check covers requests to any path, not just the token ones.
    start();
    run(makeManager().init(*cubit, logger));
    run(manager->forceResync());
    settleManager();
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tandrell::accounts::testkit
