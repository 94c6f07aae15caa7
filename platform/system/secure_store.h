#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace platform::system {

// A failure of the secure store: unreachable, locked, refused or broken. Nothing is stored elsewhere instead.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text values under text keys, protected by the operating system for the signed-in user.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The value under `key`, or nothing when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces any value under `key`; completes once the value is stored.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a key that has no value succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace platform::system
