/*
 * Tests device identity, the machine report, channel detection, the keychain flags and the shared
 * secure store. Identifier tests put a YieldingSecureStore over an in-memory one, so calls really
 * suspend and writes can be counted. Several subjects keep static state for the whole process, so
 * tests that replace a store put the default back, and some checks depend on what ran earlier.
 */
#include "core/device/device_info_service.h"
#include "core/device/mac_keychain_mode.h"
#include "core/device/release_channel_detector.h"
#include "core/device/secure_kv_storage.h"
#include "platform/system/device_info.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/wait_for.h"

#include <QtCore/QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tandrell::core {
namespace {

using platform::system::MemorySecureStore;
using platform::system::SecureStore;

// The third group must start with 4, the UUID version, and the fourth with 8, 9, a or b, the
// variant. Upper case and braces do not match.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
const QString kKey = QString::fromLatin1(DeviceInfoService::kDeviceIdKey);

// A store whose every operation first yields to the event loop, as a real one does, so that calls overlap.
class YieldingSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Even a zero delay suspends until the event loop turns. Without it a first call could
        // finish before the second began, and the concurrency test would prove nothing.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QCoro::Task<std::optional<QString>> reading = inner.read(key);
        co_return co_await reading;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Counted before the inner write runs, so an attempt that then fails is counted too.
        ++writes;
        QCoro::Task<void> writing = inner.write(key, value);
        co_await writing;
    }
    QCoro::Task<void> remove(QString key) override {
        QCoro::Task<void> removing = inner.remove(key);
        co_await removing;
    }
    // Tests seed and inspect this store directly, which leaves the write count to the service
    // alone.
    MemorySecureStore inner;
    int writes = 0;
};

// Each test gets a new fixture and with it an empty store, so no identifier carries over from one
// test to the next.
class DeviceIdTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceInfoService::useStorage(store_); }
    // The service's slot is static and would otherwise keep this test's store alive for whatever
    // runs next.
    void TearDown() override { DeviceInfoService::useStorage(nullptr); }
    std::shared_ptr<YieldingSecureStore> store_ = std::make_shared<YieldingSecureStore>();
};

TEST_F(DeviceIdTest, FirstCallStoresAVersion4UuidThatLaterCallsReturn) {
    const QString id = ::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId());
    EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(::tandrell::testkit::waitFor(store_->inner.read(kKey)), id);
    EXPECT_EQ(::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId()), id);
    // Still one write after two calls: the second was answered from the stored value.
    EXPECT_EQ(store_->writes, 1);
}

TEST_F(DeviceIdTest, StoredValueDecides) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool keeps;
    };
    // Every case stores something, so the last one covers a value that is present but empty, not a
    // missing key.
    const Case cases[] = {
        {"kept", QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), true},
        {"kept as it is, whatever its form", QStringLiteral("legacy-id"), true},
        {"empty is replaced", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case resets the write count and removes the previous case's identifier.
        store_ = std::make_shared<YieldingSecureStore>();
        DeviceInfoService::useStorage(store_);
        ::tandrell::testkit::waitFor(store_->inner.write(kKey, *c.stored));
        const QString id = ::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId());
        if (c.keeps) {
            EXPECT_EQ(id, *c.stored);
            EXPECT_EQ(store_->writes, 0);
        } else {
            EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
            EXPECT_EQ(::tandrell::testkit::waitFor(store_->inner.read(kKey)), id);
        }
    }
}

// The vector is held by reference across the await, so it must outlive the task.
QCoro::Task<void> fetchInto(std::vector<QString>& ids) {
    QCoro::Task<QString> fetching = DeviceInfoService::getDeviceId();
    QString id = co_await fetching;
    ids.push_back(id);
}

TEST_F(DeviceIdTest, ConcurrentFirstCallsYieldOneIdentifier) {
    std::vector<QString> ids;
    std::vector<QCoro::Task<void>> calls;
    for (int i = 0; i < 5; ++i) {
        // QCoro tasks start running when called, so each call gets as far as its first suspension
        // here and all five overlap.
        calls.push_back(fetchInto(ids));
    }
    // Waiting starts only after the loop above; waiting inside it would run the calls one after
    // another, and they would agree without sharing anything.
    for (auto& call : calls) {
        ::tandrell::testkit::waitFor(std::move(call));
    }
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 1u);
    // Calls working independently would each find the store empty and write their own UUID, up to
    // five writes.
    EXPECT_EQ(store_->writes, 1);
    EXPECT_EQ(::tandrell::testkit::waitFor(store_->inner.read(kKey)), ids.front());
}

// Covers both the failure and the recovery: a failed operation must not leave its error behind for
// the next call.
TEST_F(DeviceIdTest, SecureStoreFailureReachesTheCallerAndNothingIsMadeUp) {
    store_->inner.failWith(QStringLiteral("keyring locked"));
    EXPECT_THROW(::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId()),
                 platform::system::SecureStoreError);
    store_->inner.failWith(std::nullopt);
    // Checked before the next call, which does write, so a zero here shows that the failed call
    // stored nothing.
    EXPECT_EQ(store_->inner.size(), 0);
    const QString id = ::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId());
    EXPECT_EQ(::tandrell::testkit::waitFor(store_->inner.read(kKey)), id);
}

// Most values depend on the machine, so the test fixes the member names and their order and
// otherwise checks mainly types and non-empty text.
TEST(DeviceReportTest, ListsTheMachineInOrder) {
    const auto report = ::tandrell::testkit::waitFor(DeviceInfoService::collect());
    std::vector<std::string> keys;
    for (const auto& member : report.items()) {
        keys.push_back(member.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "app_version", "build_number", "computer_name",
                                              "user_name", "os_version", "build_number_os", "cores"}));
    const auto os = platform::system::DeviceInfo::osVersion();
    // Rebuilt from the same source as the report, so this checks the "major.minor" format rather
    // than the version itself.
    EXPECT_EQ(report["os_version"], std::to_string(os.major) + "." + std::to_string(os.minor));
    EXPECT_TRUE(report["build_number_os"].is_number_integer());
    EXPECT_GE(report["cores"].get<int>(), 1);
    EXPECT_FALSE(report["app_version"].get<std::string>().empty());
    EXPECT_FALSE(report["computer_name"].get<std::string>().empty());
    EXPECT_FALSE(report["user_name"].get<std::string>().empty());
#ifdef Q_OS_WIN
    EXPECT_EQ(report["platform"], "windows");
#endif
}

TEST(ReleaseChannelTest, StorePackageNameSelectsTheChannel) {
    struct Case {
        std::optional<QString> package;
        ReleaseChannel channel;
        const char* displayName;
    };
    // Unset and empty are separate cases because the lookup can tell them apart, yet both must
    // give the installer channel.
    const Case cases[] = {
        {std::nullopt, ReleaseChannel::innoInstaller, "inno-installer"},
        {QString(), ReleaseChannel::innoInstaller, "inno-installer"},
        {QStringLiteral("BrovixLTD.Tandrell_1.0.34.0_x64__8wekyb3d8bbwe"), ReleaseChannel::microsoftStore,
         "microsoft-store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName);
        std::vector<std::string> asked;
        const ReleaseChannel channel = ReleaseChannelDetector::detect([&](const char* name) {
            asked.emplace_back(name);
            return c.package;
        });
        EXPECT_EQ(channel, c.channel);
        // Exactly one lookup, of this variable, is expected.
        EXPECT_EQ(asked, std::vector<std::string>{"APPX_PACKAGE_FULL_NAME"});
        EXPECT_EQ(ReleaseChannelDetector::displayName(channel).toStdString(), c.displayName);
    }
    EXPECT_EQ(toString(ReleaseChannel::innoInstaller), "ReleaseChannel.innoInstaller");
    EXPECT_EQ(toString(ReleaseChannel::microsoftStore), "ReleaseChannel.microsoftStore");
}

TEST(ReleaseChannelTest, CurrentChannelIsResolvedOnceAndKept) {
    const ReleaseChannel first = ReleaseChannelDetector::current();
    // Picks the value that would flip a new detection: "Changed" would turn innoInstaller into
    // microsoftStore, and an empty value the reverse. An unchanged result therefore proves the
    // cache.
    qputenv("APPX_PACKAGE_FULL_NAME", first == ReleaseChannel::innoInstaller ? "Changed" : "");
    EXPECT_EQ(ReleaseChannelDetector::current(), first);
    qunsetenv("APPX_PACKAGE_FULL_NAME");
}

TEST(MacKeychainModeTest, FirstDetectionSetsBothFlags) {
    // Holds only while nothing earlier in this process has called detect(), since the flags are
    // never reset.
    EXPECT_FALSE(MacKeychainMode::detected());
    EXPECT_FALSE(MacKeychainMode::macOptions().useDataProtectionKeychain);
    ::tandrell::testkit::waitFor(MacKeychainMode::detect());
    ::tandrell::testkit::waitFor(MacKeychainMode::detect());
    EXPECT_TRUE(MacKeychainMode::detected());
    EXPECT_TRUE(MacKeychainMode::macOptions().useDataProtectionKeychain);
}

TEST(SecureKvStorageTest, SharedInstanceCanBeReplacedForTests) {
    auto memory = std::make_shared<MemorySecureStore>();
    SecureKvStorage::install(memory);
    // Comparing addresses shows that the installed object itself is served, not a copy or a
    // wrapper.
    EXPECT_EQ(&SecureKvStorage::instance(), memory.get());
    ::tandrell::testkit::waitFor(
        SecureKvStorage::instance().write(QStringLiteral("remember_me"), QStringLiteral("true")));
    EXPECT_EQ(::tandrell::testkit::waitFor(memory->read(QStringLiteral("remember_me"))),
              QStringLiteral("true"));
    // Empties the static slot, so later users in this process get the default store rather than
    // this one.
    SecureKvStorage::install(nullptr);
}

}  // namespace
}  // namespace tandrell::core
