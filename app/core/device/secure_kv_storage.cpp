#include "core/device/secure_kv_storage.h"

#include "platform/system/keychain_secure_store.h"

#include <utility>

namespace tandrell::core {
namespace {

std::shared_ptr<platform::system::SecureStore>& shared() {
    static std::shared_ptr<platform::system::SecureStore> store;
    return store;
}

}  // namespace

platform::system::SecureStore& SecureKvStorage::instance() {
    auto& store = shared();
    if (!store) {
        store = makeSystemStore();
    }
    return *store;
}

void SecureKvStorage::install(std::shared_ptr<platform::system::SecureStore> store) {
    shared() = std::move(store);
}

std::shared_ptr<platform::system::SecureStore> SecureKvStorage::makeSystemStore() {
    return std::make_shared<platform::system::KeychainSecureStore>(QString::fromLatin1(kSecureStoreService));
}

}  // namespace tandrell::core
