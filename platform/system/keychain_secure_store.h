#pragma once

#include "platform/system/secure_store.h"

namespace QKeychain {
class Job;
}

namespace platform::system {

// The operating system's credential store: the Secret Service on Linux, the Credential Manager on Windows.
// Values never fall back to a plain file when the store cannot be reached.
class KeychainSecureStore : public SecureStore {
public:
    // `service` groups this application's entries in the credential store.
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    static QCoro::Task<void> run(QKeychain::Job& job);
    [[noreturn]] static void fail(const char* operation, const QString& key, const QKeychain::Job& job);

    QString service_;
};

}  // namespace platform::system
