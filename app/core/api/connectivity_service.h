#pragma once

#include <QCoroTask>
#include <QNetworkInformation>
#include <memory>
#include <optional>

namespace tandrell::core {

// The platform's network-reachability query; nothing when the query itself fails.
class ReachabilitySource {
public:
    virtual ~ReachabilitySource() = default;
    virtual QCoro::Task<std::optional<QNetworkInformation::Reachability>> query() = 0;
};

// QNetworkInformation's reachability backend.
class SystemReachabilitySource : public ReachabilitySource {
public:
    QCoro::Task<std::optional<QNetworkInformation::Reachability>> query() override;
};

class ConnectivityService {
public:
    explicit ConnectivityService(std::shared_ptr<ReachabilitySource> source);

    // False only when the platform says definitely disconnected; the query cannot tell the kinds of
    // connection (a VPN among them) apart, so anything else, a failed query too, counts as connected.
    QCoro::Task<bool> hasLocalNetwork();

private:
    std::shared_ptr<ReachabilitySource> source_;
};

}  // namespace tandrell::core
