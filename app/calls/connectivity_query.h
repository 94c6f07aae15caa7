#pragma once

#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>
#include <vector>

namespace tandrell::calls {

// A kind of connection the machine reports as up.
enum class ConnectionKind { none, mobile, wifi, ethernet, vpn, bluetooth, other };

std::string toString(ConnectionKind kind);
// "[ConnectivityResult.wifi, ...]"
std::string toString(const std::vector<ConnectionKind>& kinds);

// The machine's network reachability: the current kinds and reports of changes.
class ConnectivityQuery {
public:
    using Listener = std::function<void(std::vector<ConnectionKind>)>;
    virtual ~ConnectivityQuery() = default;

    // Throws core::PlatformException when the platform cannot tell.
    virtual QCoro::Task<std::vector<ConnectionKind>> checkConnectivity() = 0;
    [[nodiscard]] virtual platform::state::Subscription onConnectivityChanged(Listener listener) = 0;
};

// Over the system's network information (reachability and transport medium).
class SystemConnectivityQuery : public ConnectivityQuery {
public:
    static SystemConnectivityQuery& instance();

    QCoro::Task<std::vector<ConnectionKind>> checkConnectivity() override;
    platform::state::Subscription onConnectivityChanged(Listener listener) override;

private:
    static std::vector<ConnectionKind> current();
};

}  // namespace tandrell::calls
