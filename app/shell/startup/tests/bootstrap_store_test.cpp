/*
 * Checks that a persisted-state store that cannot be opened makes the bootstrap throw and log the
 * reason, while the call cubit stays usable afterwards.
 */
#include "calls/call_cubit.h"
#include "platform/system/application_support_directory.h"
#include "shell/startup/bootstrap.h"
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

using UnopenableStoreTest = testing::StartupFixture;

TEST_F(UnopenableStoreTest, AnUnopenableStoreEndsTheBootstrapAndKeepsStateInMemory) {
    const QString name = QCoreApplication::applicationName();
    // Set before the support path is read, because that path depends on the application name; the
    // blocking file then stays out of the folder used under the usual name.
    QCoreApplication::setApplicationName(QStringLiteral("startup-unopenable"));
    const QString support = platform::system::ApplicationSupportDirectory::path();
    ASSERT_TRUE(QDir().mkpath(support));
    QFile blocker(QDir(support).filePath(QStringLiteral("hydrated_isar")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the store's folder belongs
    blocker.close();

    BootstrapSteps steps;
    // These steps end at once without failing, so they cannot be the source of the exception
    // expected below.
    steps.varsInit = &nothing;
    steps.voipSetup = &nothing;
    steps.initPushTokenManager = &nothing;
    EXPECT_ANY_THROW(tandrell::testing::waitFor(bootstrapTandrell(steps)));
    EXPECT_TRUE(contains(logged, "bootstrap: persisted-state store not open ("));
    EXPECT_NO_THROW(Vars::callCubit().canShowCallScreen(false));

    blocker.remove();
    QCoreApplication::setApplicationName(name);
}

}  // namespace
}  // namespace tandrell::shell
