#pragma once

#include "platform/state/hydrated_storage.h"

#include <memory>
#include <stdexcept>

namespace platform::state {

// Thrown when a persisted state holder is created before any storage was installed.
class StorageMissingError : public std::logic_error {
public:
    StorageMissingError();
};

// The storage that persisted state holders use unless they are given one.
class HydratedStorageRegistry {
public:
    static void install(std::shared_ptr<HydratedStorage> storage);
    // Installs `storage` only when none is installed yet; false when one was, which then stays.
    static bool installIfNone(std::shared_ptr<HydratedStorage> storage);
    // The installed storage, or null.
    static std::shared_ptr<HydratedStorage> current();
    // The installed storage; throws StorageMissingError when there is none.
    static std::shared_ptr<HydratedStorage> require();
};

}  // namespace platform::state
