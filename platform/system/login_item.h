#pragma once

#include <QString>

namespace platform::system {

// What the system starts at login: the application's name, the program and, for installations from the store
// package, the package family name that recognises them.
struct LoginItemSpec {
    QString appName;
    QString appPath;
    QString packageName;  // empty outside the store package
};

// The system's record that starts the application when the user logs in. Failures throw.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual void setup(const LoginItemSpec& spec) = 0;
    virtual bool isEnabled() = 0;
    virtual void enable() = 0;
};

}  // namespace platform::system
