#include "core/api/connectivity_service.h"

namespace tandrell::core {

QCoro::Task<std::optional<QNetworkInformation::Reachability>> SystemReachabilitySource::query() {
    if (QNetworkInformation::instance() == nullptr &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        co_return std::nullopt;
    }
    co_return QNetworkInformation::instance()->reachability();
}

ConnectivityService::ConnectivityService(std::shared_ptr<ReachabilitySource> source)
    : source_(std::move(source)) {}

QCoro::Task<bool> ConnectivityService::hasLocalNetwork() {
    std::optional<QNetworkInformation::Reachability> reachability;
    try {
        reachability = co_await source_->query();
    } catch (...) {
        co_return true;
    }
    co_return reachability != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace tandrell::core
