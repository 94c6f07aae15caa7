#pragma once

#include "platform/system/secure_store.h"

#include <memory>

namespace tandrell::core {

// Groups the application's entries in the operating system's credential store.
inline constexpr const char* kSecureStoreService = "tandrell";

// The shared secure key-value store (remembered sign-in, session tokens).
class SecureKvStorage {
public:
    // The shared store, created on first use over the system's credential store.
    static platform::system::SecureStore& instance();
    // Replaces the shared store (tests of other code use an in-memory one); null goes back to the default.
    static void install(std::shared_ptr<platform::system::SecureStore> store);

    // Reaches the shared store once without waiting, so that the first read that needs an answer does not
    // also wait for the connection and session the credential store opens on first use. Reads a key that
    // holds no secret; the answer and any failure are dropped (the reads that need the store report it).
    static void reachEarly();

    // A new store over the system's credential store with the application's settings.
    static std::shared_ptr<platform::system::SecureStore> makeSystemStore();
};

}  // namespace tandrell::core
