#pragma once

#include "platform/state/broadcast_controller.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tandrell::calls {

// The queue needs an asynchronous preference store, and this desktop registers none.
class QueueStoreMissingError : public std::logic_error {
public:
    QueueStoreMissingError()
        : std::logic_error("PersistentQueue needs an asynchronous preference store, and none is registered") {
    }
};

// A persisted queue of records of one type, which background workers of other platforms fill.
template <class T>
class PersistentQueue {
public:
    using Encoder = std::function<T(const nlohmann::ordered_json&)>;

    // The queue with its record encoder and change stream over the registered asynchronous preference
    // store; fails with QueueStoreMissingError while none is registered, which on this desktop is always.
    static QCoro::Task<std::shared_ptr<PersistentQueue>> getInstance(Encoder encoder) {
        if (!asyncPreferenceStoreRegistered()) {
            throw QueueStoreMissingError();
        }
        co_return std::shared_ptr<PersistentQueue>(new PersistentQueue(std::move(encoder)));
    }

    // Each record as it is queued.
    platform::state::BroadcastStream<T> changes() const { return changes_.stream(); }

private:
    explicit PersistentQueue(Encoder encoder) : encoder_(std::move(encoder)) {}

    static bool asyncPreferenceStoreRegistered() { return false; }

    Encoder encoder_;
    platform::state::BroadcastController<T> changes_;
};

}  // namespace tandrell::calls
