/*
 * Decides between two install channels from one environment variable. detect() holds the rule and
 * takes the lookup as a function, so it can run without the real environment; current() feeds it
 * the process environment and caches the result.
 */
#include "core/device/release_channel_detector.h"

#include <QtCore/QtGlobal>

namespace tandrell::core {

std::string toString(ReleaseChannel channel) {
    return channel == ReleaseChannel::microsoftStore ? "ReleaseChannel.microsoftStore"
                                                     : "ReleaseChannel.innoInstaller";
}

ReleaseChannel ReleaseChannelDetector::current() {
    // The static initialiser runs once, so later changes to the variable have no effect in this
    // process.
    static const ReleaseChannel channel = detect([](const char* name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name)) {
            return std::nullopt;
        }
        return qEnvironmentVariable(name);
    });
    return channel;
}

QString ReleaseChannelDetector::displayName() {
    return displayName(current());
}

QString ReleaseChannelDetector::displayName(ReleaseChannel channel) {
    return channel == ReleaseChannel::microsoftStore ? QStringLiteral("microsoft-store")
                                                     : QStringLiteral("inno-installer");
}

ReleaseChannel ReleaseChannelDetector::detect(const Environment& environment) {
    const std::optional<QString> package = environment(kPackageVariable);
    // Unset and set-but-empty both mean the installer channel.
    return package && !package->isEmpty() ? ReleaseChannel::microsoftStore : ReleaseChannel::innoInstaller;
}

}  // namespace tandrell::core
