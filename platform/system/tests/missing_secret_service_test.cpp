/*
 * Runs write, read and delete on a keychain store where no Secret Service answers. Each must fail
 * with a SecureStoreError that names the key but does not show the secret, and afterwards the
 * session's home folder is searched for the secret. The command line picks the kind of session, so
 * both ways of lacking the service go through the same test.
 */
#include "platform/system/keychain_secure_store.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace platform::system {
namespace {

// Chosen by main: "--no-bus" runs without any session bus, otherwise a bus without a Secret Service.
using SessionBus = ::tandrell::testkit::PrivateSessionBus;
SessionBus::Mode gMode = SessionBus::Mode::busOnly;

const QString kSecret = QStringLiteral("s3cr3t-Pa55word-that-must-not-leak");

// Every file below `root` that holds the secret in plain or base64 form.
QStringList filesHoldingSecret(const QString& root) {
    QStringList found;
    const QByteArray plain = kSecret.toUtf8();
    const QByteArray encoded = plain.toBase64();
    // Without Hidden the iterator would pass over dot files and dot folders, where programs
    // usually keep their data in a home folder.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            if (content.contains(plain) || content.contains(encoded)) {
                found << file.fileName();
            }
        }
    }
    return found;
}

TEST(MissingSecretServiceTest, ReportsAClearErrorAndWritesNothingInTheClear) {
    // Declared before the store, so the session is still there when the store is destroyed.
    SessionBus session(gMode);
    ASSERT_TRUE(session.failure().isEmpty()) << session.failure().toStdString();
    KeychainSecureStore store(QStringLiteral("tandrell-keychain-test"));

    struct Case {
        const char* operation;
        std::function<QCoro::Task<void>()> run;
    };
    // The lambda for read is itself a coroutine and wraps a result that is dropped, to fit
    // Task<void>. It reaches its captures through the closure, which therefore has to live until
    // the task ends; the array outlives the loop that waits.
    const Case cases[] = {
        {"write",
         [&] {
             return store.write(QStringLiteral("saved_password"), kSecret);
         }},
        {"read",
         [&]() -> QCoro::Task<void> {
             co_await store.read(QStringLiteral("saved_password"));
         }},
        {"delete",
         [&] {
             return store.remove(QStringLiteral("saved_password"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            ::tandrell::testkit::waitFor(c.run());
            ADD_FAILURE() << "succeeded without a secure store";
        } catch (const SecureStoreError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("secure store"), std::string::npos) << message;
            EXPECT_NE(message.find("saved_password"), std::string::npos) << message;
            EXPECT_EQ(message.find(kSecret.toStdString()), std::string::npos) << "the error shows the secret";
        }
    }
    EXPECT_EQ(filesHoldingSecret(session.home()), QStringList());
}

}  // namespace
}  // namespace platform::system

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv. The mode has to be set before
    // RUN_ALL_TESTS, because the test builds its session from it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-bus") == 0) {
            platform::system::gMode = platform::system::SessionBus::Mode::noBus;
        }
    }
    return RUN_ALL_TESTS();
}
