#include "calls/connectivity_query.h"

#include "core/channels/platform_exception.h"

#include <QNetworkInformation>

namespace tandrell::calls {

std::string toString(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::none:
            return "ConnectivityResult.none";
        case ConnectionKind::mobile:
            return "ConnectivityResult.mobile";
        case ConnectionKind::wifi:
            return "ConnectivityResult.wifi";
        case ConnectionKind::ethernet:
            return "ConnectivityResult.ethernet";
        case ConnectionKind::vpn:
            return "ConnectivityResult.vpn";
        case ConnectionKind::bluetooth:
            return "ConnectivityResult.bluetooth";
        case ConnectionKind::other:
            return "ConnectivityResult.other";
    }
    return "ConnectivityResult.other";
}

std::string toString(const std::vector<ConnectionKind>& kinds) {
    std::string text = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        text += (i ? ", " : "") + toString(kinds[i]);
    }
    return text + "]";
}

SystemConnectivityQuery& SystemConnectivityQuery::instance() {
    static SystemConnectivityQuery query;
    return query;
}

std::vector<ConnectionKind> SystemConnectivityQuery::current() {
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (info == nullptr) {
        throw core::PlatformException("unavailable", "no network information backend");
    }
    using R = QNetworkInformation::Reachability;
    if (info->reachability() == R::Disconnected) {
        return {ConnectionKind::none};
    }
    switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::bluetooth};
        default:
            return {ConnectionKind::other};
    }
}

QCoro::Task<std::vector<ConnectionKind>> SystemConnectivityQuery::checkConnectivity() {
    if (QNetworkInformation::instance() == nullptr) {
        QNetworkInformation::loadDefaultBackend();
    }
    co_return current();
}

platform::state::Subscription SystemConnectivityQuery::onConnectivityChanged(Listener listener) {
    QNetworkInformation* info = QNetworkInformation::instance();
    if (info == nullptr) {
        return {};
    }
    auto report = [listener] {
        try {
            listener(current());
        } catch (const core::PlatformException&) {
        }
    };
    auto reach = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
    auto medium = QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, report);
    return platform::state::Subscription([reach, medium] {
        QObject::disconnect(reach);
        QObject::disconnect(medium);
    });
}

}  // namespace tandrell::calls
