#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace platform::state {

using Json = nlohmann::ordered_json;

// The storage persisted state holders read and write their JSON through, one entry per key.
// Callers may start a write and await it later: implementations read `key` before they first suspend.
class HydratedStorage {
public:
    virtual ~HydratedStorage() = default;

    // The stored value for `key`, served from memory.
    virtual std::optional<Json> read(const QString& key) const = 0;
    // A `read` right after `write` or `remove` sees the change even before the disk does.
    virtual QCoro::Task<void> write(const QString& key, Json value) = 0;
    virtual QCoro::Task<void> remove(const QString& key) = 0;
};

}  // namespace platform::state
