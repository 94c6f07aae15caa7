/*
 * Answers whether the device has a link, from the connection kinds the platform reports and
 * without contacting a server.
 */
#include "core/api/connectivity_service.h"

#include "platform/system/network_reachability.h"

#include <algorithm>

namespace tandrell::core {

ConnectivityService::ConnectivityService(platform::system::NetworkReachability& reachability)
    : reachability_(reachability) {}

QCoro::Task<bool> ConnectivityService::hasLocalNetwork() {
    using platform::system::ConnectionKind;
    platform::system::NetworkReachability::Kinds kinds;
    try {
        kinds = reachability_.checkConnectivity();
    } catch (const platform::system::ReachabilityUnavailable&) {
        // A failed query counts as connected, so it cannot by itself make the device look offline.
        co_return true;
    }
    // An empty list gives false.
    co_return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind kind) {
        return kind == ConnectionKind::wifi || kind == ConnectionKind::mobile ||
               kind == ConnectionKind::ethernet || kind == ConnectionKind::vpn;
    });
}

}  // namespace tandrell::core
