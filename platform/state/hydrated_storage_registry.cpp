/*
 * Keeps one process-wide storage pointer that all the registry's functions share. Installing
 * replaces it unconditionally or only when empty; lookups return null or throw when nothing is
 * installed.
 */
#include "platform/state/hydrated_storage_registry.h"

#include <utility>

namespace platform::state {
namespace {

std::shared_ptr<HydratedStorage>& installed() {
    // Built on first use, so code running during static initialisation can already call the
    // registry.
    static std::shared_ptr<HydratedStorage> storage;
    return storage;
}

}  // namespace

StorageMissingError::StorageMissingError()
    : std::logic_error(
          "No persisted-state storage is installed; open the store before creating persisted state") {}

void HydratedStorageRegistry::install(std::shared_ptr<HydratedStorage> storage) {
    installed() = std::move(storage);
}

bool HydratedStorageRegistry::installIfNone(std::shared_ptr<HydratedStorage> storage) {
    if (installed()) {
        return false;
    }
    installed() = std::move(storage);
    return true;
}

std::shared_ptr<HydratedStorage> HydratedStorageRegistry::current() {
    return installed();
}

std::shared_ptr<HydratedStorage> HydratedStorageRegistry::require() {
    // This shared copy keeps the storage alive for the caller even if another is installed later.
    auto storage = installed();
    if (!storage) {
        throw StorageMissingError();
    }
    return storage;
}

}  // namespace platform::state
