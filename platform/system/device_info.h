#pragma once

#include <QtCore/QString>

namespace platform::system {

struct OsVersion {
    int major = 0;
    int minor = 0;
    int build = 0;
    bool operator==(const OsVersion&) const = default;
};

// What the machine says about itself.
class DeviceInfo {
public:
    static QString computerName();
    // The signed-in user's account name.
    static QString userName();
    // On Windows the version Windows reports (10.0 and its build, also on Windows 11);
    // elsewhere the kernel's release numbers.
    static OsVersion osVersion();
    static int processorCores();

    // Reads "6.1.0-18-amd64" or "10.0.22631" as major, minor and build; missing parts read as 0.
    static OsVersion parseVersion(const QString& text);
};

}  // namespace platform::system
