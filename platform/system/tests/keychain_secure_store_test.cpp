/*
 * Runs the keychain store against a private session bus started in keyring mode. The whole suite
 * shares that one bus: it is created before the first test and destroyed after the last.
 */
#include "platform/system/keychain_secure_store.h"
#include "secure_store_cases.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace platform::system {
namespace {

using SessionBus = ::tandrell::testkit::PrivateSessionBus;

const QString kService = QStringLiteral("tandrell-keychain-test");

class KeychainSecureStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = std::make_unique<SessionBus>(SessionBus::Mode::keyring); }
    static void TearDownTestSuite() { session_.reset(); }

    // A fatal failure here keeps the test body from running, so no test talks to a bus that did
    // not start.
    void SetUp() override { ASSERT_TRUE(session_->failure().isEmpty()) << session_->failure().toStdString(); }

    static std::unique_ptr<SessionBus> session_;
};

std::unique_ptr<SessionBus> KeychainSecureStoreTest::session_;

TEST_F(KeychainSecureStoreTest, BehavesAsASecureStoreAgainstTheSecretService) {
    KeychainSecureStore store(kService);
    testkit::expectSecureStoreCases(store);
}

// The writing store is a temporary that is gone once its statement ends, so the value read through
// `reopened` cannot come from that object. The same key under another service name reads as
// absent.
TEST_F(KeychainSecureStoreTest, ValuesOutliveTheStoreObjectAndStayWithinTheirService) {
    const QString key = QStringLiteral("tandrell_device_uuid");
    ::tandrell::testkit::waitFor(KeychainSecureStore(kService).write(key, QStringLiteral("kept")));

    KeychainSecureStore reopened(kService);
    EXPECT_EQ(::tandrell::testkit::waitFor(reopened.read(key)), QStringLiteral("kept"));
    KeychainSecureStore otherService(QStringLiteral("tandrell-other-service"));
    EXPECT_EQ(::tandrell::testkit::waitFor(otherService.read(key)), std::nullopt);
}

}  // namespace
}  // namespace platform::system
