#pragma once

#include <QString>

#include <functional>

namespace platform::system {
class SecureStore;
}  // namespace platform::system
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

class AuthCubit;

// What the registration, password-reset and e-mail verification screens work with.
struct AccountScreenServices {
    AuthCubit* auth = nullptr;
    platform::system::SecureStore* secureStore = nullptr;
    core::LoggerRepository* logger = nullptr;
    // Shows a notice (type, message).
    std::function<void(const QString&, const QString&)> notify;
};

}  // namespace tandrell::accounts
