#pragma once

#include <qcoro/qcorotask.h>

namespace tandrell::core {

// The secure store's settings on Apple systems; on this desktop they only exist so that start-up can
// call `detect` as everywhere else.
struct MacKeychainOptions {
    bool useDataProtectionKeychain = false;
};

class MacKeychainMode {
public:
    // The first call marks the mode as detected and selects the data-protection keychain.
    static QCoro::Task<void> detect();
    static bool detected();
    static MacKeychainOptions macOptions();
};

}  // namespace tandrell::core
