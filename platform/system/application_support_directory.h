#pragma once

#include <QtCore/QString>

#include <stdexcept>

namespace platform::system {

class ApplicationSupportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-user directory where the application keeps its own files.
class ApplicationSupportDirectory {
public:
    // Absolute and cleaned; throws ApplicationSupportError when the platform names none.
    static QString path();

    // True when `candidate` is an absolute path strictly below `root` once "." and ".." are resolved.
    static bool contains(const QString& root, const QString& candidate);
    // `contains`, and what already exists of `candidate` does not lead outside `root` through a link.
    static bool containsResolved(const QString& root, const QString& candidate);
};

}  // namespace platform::system
