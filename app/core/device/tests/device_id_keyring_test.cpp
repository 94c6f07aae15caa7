#include "core/device/device_info_service.h"
#include "core/device/secure_kv_storage.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/wait_for.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace tandrell::core {
namespace {

// Runs the identifier query as a new process of the application, against the same keyring.
QString deviceIdOfAFreshStart() {
    constexpr int kDeadlineMs = 60000;
    QProcess probe;
    probe.start(QStringLiteral(DEVICE_ID_PROBE), {});
    if (!probe.waitForFinished(kDeadlineMs) || probe.exitCode() != 0) {
        ADD_FAILURE() << "probe failed: " << probe.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QCoro::Task<void> fetchInto(std::vector<QString>& ids) {
    QCoro::Task<QString> fetching = DeviceInfoService::getDeviceId();
    ids.push_back(co_await fetching);
}

// Against the real Secret Service: the identifier lives in the keyring, not in the process.
TEST(DeviceIdKeyringTest, OneIdentifierForConcurrentCallsAndAfterRestart) {
    tandrell::testkit::PrivateSessionBus session(tandrell::testkit::PrivateSessionBus::Mode::keyring);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();

    std::vector<QString> ids;
    std::vector<QCoro::Task<void>> calls;
    for (int i = 0; i < 4; ++i) {
        calls.push_back(fetchInto(ids));
    }
    for (auto& call : calls) {
        ::tandrell::testkit::waitFor(std::move(call));
    }
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(ids.front())
                    .hasMatch());

    // Restarts: new processes over the same keyring, and a new store object in this one.
    EXPECT_EQ(deviceIdOfAFreshStart(), ids.front());
    EXPECT_EQ(deviceIdOfAFreshStart(), ids.front());
    DeviceInfoService::useStorage(SecureKvStorage::makeSystemStore());
    EXPECT_EQ(::tandrell::testkit::waitFor(DeviceInfoService::getDeviceId()), ids.front());
    DeviceInfoService::useStorage(nullptr);
}

}  // namespace
}  // namespace tandrell::core
