/*
 * Translates Qt's network information into connection kinds, on request and as change reports.
 * watch(true) takes the current state as the baseline and connects two change signals to
 * onChanged, which asks again through checkConnectivity and reports a result that differs from the
 * baseline. watch(false) cuts both connections and forgets the baseline.
 */
#include "platform/system/qt_reachability.h"

#include <QtNetwork/QNetworkInformation>

namespace platform::system {
namespace {

QNetworkInformation* loadedInformation() {
    if (QNetworkInformation::instance() == nullptr) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    return QNetworkInformation::instance();
}

}  // namespace

QtReachability::~QtReachability() {
    // The connected lambdas hold this object but have Qt's object as context, so Qt does not cut
    // them when this one goes.
    watch(false);
}

NetworkReachability::Kinds QtReachability::checkConnectivity() {
    const QNetworkInformation* info = loadedInformation();
    if (info == nullptr) {
        throw ReachabilityUnavailable("no network information backend");
    }
    switch (info->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            throw ReachabilityUnavailable("the network information backend cannot tell");
        case QNetworkInformation::Reachability::Disconnected:
            return {ConnectionKind::none};
        // The remaining states count as connected, a local network without internet access
        // included.
        default:
            break;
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

void QtReachability::watch(bool on) {
    // Cut first even when turning on, so that a second watch(true) does not deliver each change
    // twice.
    QObject::disconnect(reachability_);
    QObject::disconnect(medium_);
    lastReported_.reset();
    QNetworkInformation* info = on ? loadedInformation() : nullptr;
    if (info == nullptr) {
        return;
    }
    try {
        // If the state cannot be told, the baseline stays empty and the first readable state is
        // reported.
        lastReported_ = checkConnectivity();
    } catch (const ReachabilityUnavailable&) {
        lastReported_.reset();
    }
    reachability_ =
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [this] { onChanged(); });
    medium_ =
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [this] { onChanged(); });
}

void QtReachability::onChanged() {
    Kinds now;
    try {
        now = checkConnectivity();
    } catch (const ReachabilityUnavailable&) {
        // The baseline is kept, so wifi, unknown, wifi again reports nothing.
        return;
    }
    // One change may raise both signals; the second finds the same kinds and stays silent.
    if (lastReported_ != now) {
        lastReported_ = now;
        report(now);
    }
}

}  // namespace platform::system
