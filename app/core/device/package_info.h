#pragma once

#include <QtCore/QString>

namespace tandrell::core {

// What the application's package says about itself, fixed when it is built.
class PackageInfo {
public:
    // "Tandrell"
    static QString appName();
    // "1.0.34"
    static QString version();
    static QString buildNumber();
};

}  // namespace tandrell::core
