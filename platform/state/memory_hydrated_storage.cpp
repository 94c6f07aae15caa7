/*
 * Keeps entries in a map in memory, counts writes and can be made to fail on demand.
 */
#include "platform/state/memory_hydrated_storage.h"

#include <exception>
#include <utility>

namespace platform::state {

std::optional<Json> MemoryHydratedStorage::read(const QString& key) const {
    const auto found = entries_.constFind(key);
    if (found == entries_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<void> MemoryHydratedStorage::write(const QString& key, Json value) {
    // Checked before anything changes, so a failed write leaves both the entry and the count as
    // they were.
    if (failure_) {
        std::rethrow_exception(failure_());
    }
    ++writeCount_;
    entries_.insert(key, std::move(value));
    co_return;
}

QCoro::Task<void> MemoryHydratedStorage::remove(const QString& key) {
    if (failure_) {
        std::rethrow_exception(failure_());
    }
    entries_.remove(key);
    co_return;
}

// Skips the failure hook and the write count.
void MemoryHydratedStorage::seed(const QString& key, Json value) {
    entries_.insert(key, std::move(value));
}

}  // namespace platform::state
