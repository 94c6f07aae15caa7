#pragma once

#include "platform/system/network_reachability.h"

#include <QtCore/QMetaObject>

#include <optional>

namespace platform::system {

// Qt's network information (the system's own service on Windows): connected or not, and the medium of the
// connection. Fails with ReachabilityUnavailable where Qt has no backend.
class QtReachability : public NetworkReachability {
public:
    QtReachability() = default;
    ~QtReachability() override;

    Kinds checkConnectivity() override;

protected:
    void watch(bool on) override;

private:
    void onChanged();

    QMetaObject::Connection reachability_;
    QMetaObject::Connection medium_;
    std::optional<Kinds> lastReported_;
};

}  // namespace platform::system
