#pragma once

#include "platform/system/secure_store.h"

#include <QtCore/QHash>

namespace platform::system {

// A secure store that keeps its values in memory, for tests of the code that uses one.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // While set, every operation fails with SecureStoreError carrying this text.
    void failWith(std::optional<QString> message) { failure_ = std::move(message); }
    qsizetype size() const { return values_.size(); }

private:
    void throwIfFailing() const;

    QHash<QString, QString> values_;
    std::optional<QString> failure_;
};

}  // namespace platform::system
