/*
 * Keeps values in a hash that lives as long as the object; each operation checks for a set failure
 * first, so a failing write or remove leaves the values unchanged.
 */
#include "platform/system/memory_secure_store.h"

namespace platform::system {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    throwIfFailing();
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        co_return std::nullopt;
    }
    co_return *found;
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
    throwIfFailing();
    values_.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
    throwIfFailing();
    values_.remove(key);
    co_return;
}

void MemorySecureStore::throwIfFailing() const {
    if (failure_) {
        throw SecureStoreError(failure_->toStdString());
    }
}

}  // namespace platform::system
