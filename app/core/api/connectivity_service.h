#pragma once

#include <QCoroTask>

namespace platform::system {
class NetworkReachability;
}  // namespace platform::system

namespace tandrell::core {

// The API client's question to the platform's network-reachability query.
class ConnectivityService {
public:
    explicit ConnectivityService(platform::system::NetworkReachability& reachability);

    // True when a Wi-Fi, mobile, Ethernet or VPN connection is up, and when the query itself fails; false
    // when none of these is (nothing up, Bluetooth only, or an unclassified kind).
    QCoro::Task<bool> hasLocalNetwork();

private:
    platform::system::NetworkReachability& reachability_;
};

}  // namespace tandrell::core
