/*
 * Checks where state ends up when the persisted-state store cannot be opened and when it opens too
 * late. Both tests run under an application name of their own and put the old one back. The first
 * puts a plain file in the way of the store's folder; the second holds the opening behind a
 * completion until the tier limit has passed. Each then uses a state holder to show that the run
 * still works from memory.
 */
#include "calls/call_cubit.h"
#include "core/storage/initialize_hydrated_storage.h"
#include "platform/async/completion.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/application_support_directory.h"
#include "root/startup/bootstrap.h"
#include "shell/config/app_configuration_cubit.h"
#include "startup_fixture.h"
#include "testing/support/wait_for.h"

#include <QDir>
#include <QFile>

// In a process of its own: the persisted-state store is opened once per process.
namespace tandrell::shell {
namespace {

QCoro::Task<void> nothing() {
    co_return;
}

using UnopenableStoreTest = testkit::StartupFixture;

TEST_F(UnopenableStoreTest, AnUnopenableStoreEndsTheBootstrapAndKeepsStateInMemory) {
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("startup-unopenable"));
    const QString support = platform::system::ApplicationSupportDirectory::path();
    ASSERT_TRUE(QDir().mkpath(support));
    QFile blocker(QDir(support).filePath(QStringLiteral("hydrated_isar")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the store's folder belongs
    blocker.close();

    BootstrapSteps steps;
    // The store step is not replaced here, so the real opening runs into the blocking file.
    steps.varsInit = &nothing;
    steps.voipSetup = &nothing;
    steps.initPushTokenManager = &nothing;
    // A store that fails to open ends the bootstrap with an exception, whereas one that is merely
    // late, as in the test further down, lets it return normally.
    EXPECT_ANY_THROW(tandrell::testkit::waitFor(bootstrapTandrell(steps)));
    EXPECT_TRUE(contains(logged, "bootstrap: persisted-state store not open ("));
    EXPECT_NO_THROW(Vars::callCubit().canShowCallScreen(false));

    blocker.remove();
    QCoreApplication::setApplicationName(name);
}

using Store = std::shared_ptr<core::IsarHydratedStorage>;

// Opens the real store once the test allows it.
QCoro::Task<void> openWhenAllowed(platform::async::Completion<void> allowed, std::shared_ptr<Store> opened) {
    QCoro::Task<void> waiting = allowed.wait();
    co_await waiting;
    QCoro::Task<Store> opening = core::initializeHydratedStorage();
    *opened = co_await opening;
}

using LateStoreTest = testkit::StartupFixture;

TEST_F(LateStoreTest, AStoreThatOpensAfterTheTierLimitLeavesEveryHolderOfTheRunInMemory) {
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("startup-late-store"));
    platform::async::Completion<void> storeMayOpen;
    auto opened = std::make_shared<Store>();
    BootstrapSteps steps;
    steps.tierLimit = std::chrono::milliseconds(20);  // the store stays shut until after the limit
    steps.varsInit = &nothing;
    steps.voipSetup = &nothing;
    // Captured by copy because the opening goes on after the bootstrap has returned. The copies
    // share their state with the originals, so succeed() below releases this wait and the result
    // shows up in the test's own pointer.
    steps.openStore = [storeMayOpen, opened] {
        return openWhenAllowed(storeMayOpen, opened);
    };
    tandrell::testkit::waitFor(bootstrapTandrell(steps));
    const auto fallback = platform::state::HydratedStorageRegistry::current();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::state::MemoryHydratedStorage>(fallback));
    Vars::callCubit().canShowCallScreen(false);  // a holder of the run, made before the store opens

    storeMayOpen.succeed();
    ASSERT_TRUE(waitUntil([&] { return *opened != nullptr; }));
    // The late store must not replace the fallback: holders made earlier already write there, and
    // a swap would split one run's state over two places.
    EXPECT_EQ(platform::state::HydratedStorageRegistry::current(), fallback);
    EXPECT_TRUE(contains(logged, "persisted-state store opened after the in-memory fallback was installed"));

    Vars::appConfigurationCubit().updateDarkMode(true);  // a holder made after the store opened
    // One key was written before the store opened and one after it; both must be in the fallback
    // and neither in the opened store.
    for (const char* key : {"CallCubit", "AppConfigurationCubit"}) {
        EXPECT_TRUE(fallback->read(QString::fromLatin1(key)).has_value()) << key;
        EXPECT_FALSE((*opened)->read(QString::fromLatin1(key)).has_value()) << key;
    }

    // Taken down from the users to the store: the holders go first, then the installed storage,
    // then the built store.
    Vars::resetForTesting();
    platform::state::HydratedStorageRegistry::install(nullptr);
    core::IsarHydratedStorage::forgetBuiltStoreForTesting();
    QCoreApplication::setApplicationName(name);
}

}  // namespace
}  // namespace tandrell::shell
