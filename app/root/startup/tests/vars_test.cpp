/*
 * Checks which entries Vars creates, in what order and how often, and how init treats the .env
 * file. The fixture subclass collects the names that the creation observer reports, and the tests
 * compare that list with the expected one after reading a getter. Tests that read the call or chat
 * engine install an in-memory store beforehand, except where the failure without one is the point.
 */
#include "accounts/auth_cubit.h"
#include "accounts/desktop_push_token_manager.h"
#include "accounts/firebase_messaging_cubit.h"
#include "accounts/local_notification_manager.h"
#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/conversation_screen.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "core/api/env_config.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/routes/placeholder_screen.h"
#include "shell/routes/route_paths.h"
#include "startup_fixture.h"
#include "testing/support/wait_for.h"

#include <QTemporaryDir>

namespace tandrell::shell {
namespace {

class VarsTest : public testkit::StartupFixture {
protected:
    // The base constructor has already emptied the entries, so even the logger is reported again
    // on its first read.
    VarsTest() {
        Vars::setCreationObserver([this](std::string_view name) { created.emplace_back(name); });
    }
    // Runs before the fixture's destructor drops the entries, so the session holder can still be
    // waited for here. The count keeps a test that made none from creating one just to wait for
    // it.
    ~VarsTest() override {
        core::EnvConfig::clear();
        // The session holder restores its tokens from the secure store when it is created; it must not go
        // away in the middle of that.
        if (std::count(created.begin(), created.end(), "authCubit") > 0) {
            tandrell::testkit::waitFor(Vars::authCubit().restoreSessionTokens());
        }
    }

    std::vector<std::string> created;
};

TEST_F(VarsTest, ReadingTheCallEngineFirstCreatesItsDependenciesInOrder) {
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    calls::VoipCubit& engine = Vars::voipCubit();
    // A name is reported once its maker has returned, so dependencies come before the entry that
    // read them: authCubit follows the logger, the notices and the repository, and voipCubit comes
    // last.
    EXPECT_EQ(created, (std::vector<std::string>{"loggerRepository", "uiNotificationCubit", "authRepository",
                                                 "authCubit", "callKeepWrapper", "callCubit",
                                                 "firebaseMessagingCubit", "voipCubit"}));
    // Second reads give the same object and add no name, so the count stays at eight.
    EXPECT_EQ(&Vars::voipCubit(), &engine);
    EXPECT_EQ(&engine.callCubit(), &Vars::callCubit());
    EXPECT_EQ(&Vars::authRepository(), &Vars::authRepository());
    EXPECT_EQ(&Vars::firebaseMessagingCubit(), &Vars::firebaseMessagingCubit());
    EXPECT_EQ(created.size(), 8u);
}

TEST_F(VarsTest, TheNotificationEntriesComeIntoBeingWithoutTheStore) {
    accounts::LocalNotificationManager& notifications = Vars::localNotificationManager();
    accounts::DesktopPushTokenManager& tokens = Vars::desktopPushTokenManager();
    // The plugin comes before the logger because the manager's maker reads it first.
    EXPECT_EQ(created, (std::vector<std::string>{"notificationPlugin", "loggerRepository",
                                                 "localNotificationManager", "desktopPushTokenManager"}));
    EXPECT_EQ(&Vars::localNotificationManager(), &notifications);
    EXPECT_EQ(&Vars::desktopPushTokenManager(), &tokens);
    EXPECT_FALSE(tokens.initialized());
}

TEST_F(VarsTest, ReadingTheChatEngineFirstCreatesTheSessionHolderBeforeIt) {
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    chat::ChatCubit& engine = Vars::chatCubit();
    // The call engine is absent although the chat engine can reach it: that look-up waits for a
    // chat event.
    EXPECT_EQ(created, (std::vector<std::string>{"loggerRepository", "uiNotificationCubit", "authRepository",
                                                 "authCubit", "chatCubit"}));
    EXPECT_EQ(&Vars::chatCubit(), &engine);
    EXPECT_EQ(created.size(), 5u);
}

// A click on a chat notification opens the program on "/chats" and "/conversation": the real conversation
// screen stands there, not a placeholder.
TEST_F(VarsTest, TheConversationRouteShowsTheConversationScreen) {
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    platform::ui::Router& router = Vars::router();
    router.go(paths::conversation);
    {
        // The inner scope destroys the view while the router and the chat engine live on in the
        // entries, so the flag can be read afterwards.
        platform::ui::RouterView view(&router, nullptr,
                                      platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        view.resize(900, 640);
        view.show();
        QWidget* page = view.pageWidget(router.stack().back().key);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->findChild<chat::screens::ConversationScreen*>(), nullptr);
        EXPECT_EQ(view.findChild<PlaceholderScreen*>(), nullptr);
        EXPECT_TRUE(Vars::chatCubit().isChatScreenActive);
    }
    EXPECT_FALSE(Vars::chatCubit().isChatScreenActive) << "the view went with its page";
}

TEST_F(VarsTest, InstallingTheSessionHooksCreatesNothingUntilOneIsCalled) {
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    QTemporaryDir folder;
    // The folder holds no such file, so the load fails and init goes on to install the hooks.
    Vars::setEnvAssetPath(folder.filePath(QStringLiteral(".env")));
    tandrell::testkit::waitFor(Vars::init());
    EXPECT_TRUE(created.empty());
    // Asking for the token runs the hook, which reads Vars::authCubit() and so creates it; the
    // count below is therefore one.
    EXPECT_FALSE(core::DioClient::sessionHooks().accessToken().has_value());
    EXPECT_EQ(std::count(created.begin(), created.end(), "authCubit"), 1);
}

TEST_F(VarsTest, AFailedCreationLeavesTheEntryEmptyForTheNextRead) {
    EXPECT_THROW(Vars::appConfigurationCubit(), platform::state::StorageMissingError);
    EXPECT_THROW(Vars::voipCubit(), platform::state::StorageMissingError);
    // The observer is told after a maker returns, so an entry whose creation threw is not in the
    // list.
    EXPECT_EQ(std::count(created.begin(), created.end(), "voipCubit"), 0);
    EXPECT_EQ(std::count(created.begin(), created.end(), "callCubit"), 0);

    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    // The slots stayed empty, so the same getters run their makers again, now with a store in
    // place.
    EXPECT_NO_THROW(Vars::voipCubit());
    EXPECT_NO_THROW(Vars::appConfigurationCubit());
    EXPECT_EQ(std::count(created.begin(), created.end(), "voipCubit"), 1);
    // Entries that had been created before the failure were kept, not made twice.
    EXPECT_EQ(std::count(created.begin(), created.end(), "authRepository"), 1);
}

TEST_F(VarsTest, InitWithoutEnvPrintsTheLineAndLeavesApiUrlAbsent) {
    QTemporaryDir folder;
    // Loads a value first, so the later check shows that a failed load drops old values. The
    // lambda's QFile closes as it returns, which writes the text out before load reads the path.
    core::EnvConfig::load([&] {
        const QString path = folder.filePath(QStringLiteral("old.env"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("API_URL=http://stale.invalid\n");
        return path;
    }());
    Vars::setEnvAssetPath(folder.filePath(QStringLiteral("missing/.env")));
    tandrell::testkit::waitFor(Vars::init());
    ASSERT_EQ(printed.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the line begins with this text; the error's own wording follows it.
    EXPECT_EQ(printed[0].rfind("Vars.init: failed to load .env (continuing): ", 0), 0u) << printed[0];
    EXPECT_FALSE(core::EnvConfig::value(QStringLiteral("API_URL")).has_value());
    EXPECT_TRUE(created.empty());  // init creates no entry
}

TEST_F(VarsTest, InitLoadsTheEnvAsset) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".env"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("API_URL=http://127.0.0.1:9/api\n");
    // Closed before init, so that the buffered text is in the file when it is read.
    file.close();
    Vars::setEnvAssetPath(path);
    tandrell::testkit::waitFor(Vars::init());
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(core::EnvConfig::value(QStringLiteral("API_URL")), QStringLiteral("http://127.0.0.1:9/api"));
}

}  // namespace
}  // namespace tandrell::shell
