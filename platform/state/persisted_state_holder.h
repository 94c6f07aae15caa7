#pragma once

#include "platform/state/hydrated_storage.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/state/state_holder.h"
#include "platform/state/state_warnings.h"

#include <QtCore/QString>

#include <concepts>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace platform::state {

// Converts a state to and from the JSON that is stored for it. `fromJson` throws on JSON it cannot read.
template <class Codec, class S>
concept JsonCodec = requires(const S& state, const Json& json) {
    { Codec::toJson(state) } -> std::convertible_to<Json>;
    { Codec::fromJson(json) } -> std::convertible_to<S>;
};

namespace detail {

// Starts one write that nobody waits for; its failure is reported as a state warning, never thrown.
void writeDetached(std::shared_ptr<HydratedStorage> storage, QString key, Json value);

}  // namespace detail

// A state holder whose state survives restarts: it restores the stored JSON under its key when it is
// created and writes the state's JSON on every change, without waiting for the write.
template <std::equality_comparable S, class Codec>
requires JsonCodec<Codec, S>
class PersistedStateHolder : public StateHolder<S> {
public:
    // Throws StorageMissingError when no storage is given and none is installed.
    PersistedStateHolder(QString storageKey, S initial, std::shared_ptr<HydratedStorage> storage = {})
        : PersistedStateHolder(std::move(storageKey), std::move(initial),
                               storage ? std::move(storage) : HydratedStorageRegistry::require(), Restore{}) {
    }

    const QString& storageKey() const { return storageKey_; }

    // Deletes the stored entry; the state in memory stays as it is.
    QCoro::Task<void> clearStorage() { return storage_->remove(storageKey_); }

protected:
    void onPublished(const S& state) override {
        Json json;
        try {
            json = Codec::toJson(state);
        } catch (const std::exception& error) {
            reportStateWarning(describe("could not encode the state", error));
            return;
        }
        detail::writeDetached(storage_, storageKey_, std::move(json));
    }

private:
    struct Restore {};

    PersistedStateHolder(QString storageKey, S initial, std::shared_ptr<HydratedStorage> storage, Restore)
        : StateHolder<S>(restored(*storage, storageKey, std::move(initial))),
          storageKey_(std::move(storageKey)),
          storage_(std::move(storage)) {}

    static S restored(const HydratedStorage& storage, const QString& key, S initial) {
        const std::optional<Json> stored = storage.read(key);
        if (!stored) {
            return initial;
        }
        try {
            return Codec::fromJson(*stored);
        } catch (const std::exception& error) {
            reportStateWarning(describe(key, "ignored an unreadable stored state", error));
            return initial;
        }
    }

    std::string describe(const char* what, const std::exception& error) const {
        return describe(storageKey_, what, error);
    }
    static std::string describe(const QString& key, const char* what, const std::exception& error) {
        return "[" + key.toStdString() + "] " + what + ": " + error.what();
    }

    QString storageKey_;
    std::shared_ptr<HydratedStorage> storage_;
};

}  // namespace platform::state
