/*
 * Manages one shared credential store in a static slot, created on demand and replaceable.
 * reachEarly() starts a throwaway read on it in the background, while makeSystemStore() builds a
 * separate object on each call and leaves the slot alone.
 */
#include "core/device/secure_kv_storage.h"

#include "core/device/device_info_service.h"
#include "platform/async/spawn.h"
#include "platform/system/keychain_secure_store.h"

#include <exception>
#include <utility>

namespace tandrell::core {
namespace {

std::shared_ptr<platform::system::SecureStore>& shared() {
    static std::shared_ptr<platform::system::SecureStore> store;
    return store;
}

// Keeps the store alive until its answer is in, even when another store is installed meanwhile.
QCoro::Task<void> readOnce(std::shared_ptr<platform::system::SecureStore> store) {
    try {
        QCoro::Task<std::optional<QString>> reading =
            store->read(QString::fromLatin1(DeviceInfoService::kDeviceIdKey));
        co_await reading;
    } catch (const std::exception&) {
        // Dropped: this read only opens the way.
    }
}

}  // namespace

// The reference does not own the store: after install() it stays valid only if someone else still
// holds that store.
platform::system::SecureStore& SecureKvStorage::instance() {
    auto& store = shared();
    if (!store) {
        store = makeSystemStore();
    }
    return *store;
}

void SecureKvStorage::reachEarly() {
    // Called for its side effect: it fills the slot, which could otherwise pass a null pointer to
    // readOnce().
    instance();
    platform::async::spawn(readOnce(shared()), "[SecureKvStorage] first contact");
}

void SecureKvStorage::install(std::shared_ptr<platform::system::SecureStore> store) {
    shared() = std::move(store);
}

std::shared_ptr<platform::system::SecureStore> SecureKvStorage::makeSystemStore() {
    return std::make_shared<platform::system::KeychainSecureStore>(QString::fromLatin1(kSecureStoreService));
}

}  // namespace tandrell::core
