#pragma once

#include "platform/state/hydrated_storage.h"

#include <QtCore/QHash>

#include <functional>

namespace platform::state {

// A storage kept in memory only, for tests of persisted state holders.
class MemoryHydratedStorage : public HydratedStorage {
public:
    std::optional<Json> read(const QString& key) const override;
    QCoro::Task<void> write(const QString& key, Json value) override;
    QCoro::Task<void> remove(const QString& key) override;

    // Stores without counting as a write (a value left by an earlier run).
    void seed(const QString& key, Json value);
    int writeCount() const { return writeCount_; }
    // When set, every write and remove throws what it returns.
    void failWith(std::function<std::exception_ptr()> failure) { failure_ = std::move(failure); }

private:
    QHash<QString, Json> entries_;
    int writeCount_ = 0;
    std::function<std::exception_ptr()> failure_;
};

}  // namespace platform::state
