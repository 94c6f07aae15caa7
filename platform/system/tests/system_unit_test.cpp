/*
 * Tests which paths count as inside the support folder, how version texts are parsed, what the
 * device reports about itself, and the in-memory secure store. Containment is covered twice:
 * `contains` gets made-up absolute and relative paths, while `containsResolved` gets a real folder
 * tree with symbolic links. The memory store runs the shared secure store cases and then its
 * switchable failure.
 */
#include "platform/system/application_support_directory.h"
#include "platform/system/device_info.h"
#include "platform/system/memory_secure_store.h"
#include "secure_store_cases.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace platform::system {
namespace {

TEST(ApplicationSupportDirectoryTest, ContainsOnlyPathsStrictlyInside) {
    struct Case {
        const char* candidate;
        bool inside;
    };
    const QString root = QStringLiteral("/home/ann/.local/share/Tandrell");
    // Dot steps are worked out before comparing: "a/b/../c" becomes "a/c" and stays inside, while
    // "Tandrell/../Other" becomes a sibling and is out. The folder does not contain itself, with
    // or without a trailing slash. "TandrellOther/x" shows that a shared beginning is not enough;
    // the match has to end at a separator.
    const Case cases[] = {
        {"/home/ann/.local/share/Tandrell/hydrated_isar", true},
        {"/home/ann/.local/share/Tandrell/a/b/../c", true},
        {"/home/ann/.local/share/Tandrell/./hydrated_isar/", true},
        {"/home/ann/.local/share/Tandrell", false},
        {"/home/ann/.local/share/Tandrell/", false},
        {"/home/ann/.local/share/Tandrell/..", false},
        {"/home/ann/.local/share/Tandrell/../Other", false},
        {"/home/ann/.local/share/TandrellOther/x", false},
        {"hydrated_isar", false},
        {"./Tandrell/hydrated_isar", false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(ApplicationSupportDirectory::contains(root, QString::fromUtf8(c.candidate)), c.inside);
    }
    // An empty or relative root contains nothing, even when the candidate starts with the same
    // text.
    EXPECT_FALSE(ApplicationSupportDirectory::contains(QString(), root + QStringLiteral("/x")));
    EXPECT_FALSE(
        ApplicationSupportDirectory::contains(QStringLiteral("relative"), QStringLiteral("relative/x")));
}

TEST(ApplicationSupportDirectoryTest, LinksLeadingOutsideAreNotInside) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString root = base.filePath(QStringLiteral("support"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real")));
    ASSERT_TRUE(QDir().mkpath(outside));
    // The two links differ only in where they lead: `escape` goes out of the root, `alias` to a
    // folder within it. The destination decides, not the fact that a link is on the way.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/escape")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/alias")));

    struct Case {
        const char* below;
        bool inside;
    };
    // Parts that do not exist yet are allowed. "/not/yet/there" is inside because nothing on its
    // way leads out, while "/escape/deeper/still" is outside because of the link above the missing
    // parts.
    const Case cases[] = {
        {"/real/hydrated_isar", true},    {"/not/yet/there", true},
        {"/alias/hydrated_isar", true},   {"/escape", false},
        {"/escape/hydrated_isar", false}, {"/escape/deeper/still", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        EXPECT_EQ(ApplicationSupportDirectory::containsResolved(root, root + QString::fromLatin1(c.below)),
                  c.inside);
    }
    // The root itself may be missing too; a path below it still counts as inside.
    EXPECT_TRUE(ApplicationSupportDirectory::containsResolved(base.filePath(QStringLiteral("missing")),
                                                              base.filePath(QStringLiteral("missing/x"))));
}

TEST(ApplicationSupportDirectoryTest, FollowsTheUsersDataLocation) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString path = ApplicationSupportDirectory::path();
    qputenv("XDG_DATA_HOME", previous);

    EXPECT_TRUE(QDir::isAbsolutePath(path));
    // The path only has to lie somewhere below the data folder, so the names added to it are not
    // fixed here.
    EXPECT_TRUE(ApplicationSupportDirectory::contains(home.path(), path)) << path.toStdString();
}

TEST(DeviceInfoTest, ParsesVersionTexts) {
    struct Case {
        const char* text;
        OsVersion version;
    };
    // Missing parts become 0, so "5.15" gives 5, 15, 0. Reading stops at the first text that does
    // not continue the number: "6.1.0-18-amd64" gives 6, 1, 0 and the 18 is ignored. Spaces around
    // the text do no harm, and a text without a leading number gives all zeros.
    const Case cases[] = {
        {"10.0.22631", {10, 0, 22631}}, {"6.1.0-18-amd64", {6, 1, 0}}, {"5.15", {5, 15, 0}}, {"7", {7, 0, 0}},
        {"  6.8.12+bpo ", {6, 8, 12}},  {"unknown", {0, 0, 0}},        {"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeviceInfo::parseVersion(QString::fromUtf8(c.text)), c.version);
    }
}

TEST(DeviceInfoTest, DescribesThisMachine) {
    EXPECT_FALSE(DeviceInfo::computerName().isEmpty());
    EXPECT_FALSE(DeviceInfo::userName().isEmpty());
    // An unreadable version text parses to 0.0.0, so a major number above 0 tells a real version
    // from that result.
    EXPECT_GT(DeviceInfo::osVersion().major, 0);
    EXPECT_GE(DeviceInfo::processorCores(), 1);
}

TEST(MemorySecureStoreTest, BehavesAsASecureStore) {
    MemorySecureStore store;
    testkit::expectSecureStoreCases(store);
}

TEST(MemorySecureStoreTest, FailsEveryOperationWhileFailing) {
    MemorySecureStore store;
    ::tandrell::testkit::waitFor(store.write(QStringLiteral("k"), QStringLiteral("v")));
    // The failure is a lasting state: it hits each operation that follows until failWith is called
    // with no value.
    store.failWith(QStringLiteral("locked"));
    EXPECT_THROW(::tandrell::testkit::waitFor(store.read(QStringLiteral("k"))), SecureStoreError);
    EXPECT_THROW(::tandrell::testkit::waitFor(store.write(QStringLiteral("k"), QStringLiteral("w"))),
                 SecureStoreError);
    EXPECT_THROW(::tandrell::testkit::waitFor(store.remove(QStringLiteral("k"))), SecureStoreError);
    store.failWith(std::nullopt);
    // Reading "v", and not "w" or nothing, shows that the refused write and remove left the stored
    // value alone.
    EXPECT_EQ(::tandrell::testkit::waitFor(store.read(QStringLiteral("k"))), QStringLiteral("v"));
}

}  // namespace
}  // namespace platform::system
