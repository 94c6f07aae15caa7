#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>

namespace tandrell::core {

// How the application was installed.
enum class ReleaseChannel { innoInstaller, microsoftStore };

// "ReleaseChannel." followed by the value's name.
std::string toString(ReleaseChannel channel);

class ReleaseChannelDetector {
public:
    static constexpr const char* kPackageVariable = "APPX_PACKAGE_FULL_NAME";

    // Resolved on first use from the environment, then kept.
    static ReleaseChannel current();
    // "inno-installer" or "microsoft-store" for the current channel.
    static QString displayName();
    static QString displayName(ReleaseChannel channel);

    // A Store package is recognised by a non-empty package name in the environment.
    using Environment = std::function<std::optional<QString>(const char* name)>;
    static ReleaseChannel detect(const Environment& environment);
};

}  // namespace tandrell::core
