/*
 * Holds two process-wide flags that start out false. The first detect() sets both and later calls
 * change nothing; it awaits nothing, and macOptions() reports false until it has run.
 */
#include "core/device/mac_keychain_mode.h"

namespace tandrell::core {
namespace {

struct Flags {
    bool detected = false;
    bool useDataProtectionKeychain = false;
};

Flags& flags() {
    static Flags state;
    return state;
}

}  // namespace

QCoro::Task<void> MacKeychainMode::detect() {
    Flags& state = flags();
    if (!state.detected) {
        state.detected = true;
        state.useDataProtectionKeychain = true;
    }
    co_return;
}

bool MacKeychainMode::detected() {
    return flags().detected;
}

MacKeychainOptions MacKeychainMode::macOptions() {
    return MacKeychainOptions{flags().useDataProtectionKeychain};
}

}  // namespace tandrell::core
