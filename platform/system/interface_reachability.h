#pragma once

#include "platform/system/network_reachability.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace platform::system {

// What the kernel says about one network interface.
struct InterfaceFacts {
    QString name;
    unsigned flags = 0;               // IFF_* of the interface
    unsigned short hardwareType = 0;  // ARPHRD_* of its link
    bool wireless = false;            // it answers the wireless extensions
};

// Linux: the kinds of the network interfaces that are up and running, loopback left out; wireless links are
// Wi-Fi, other Ethernet-type links Ethernet, tunnels and point-to-point links VPN. Changes come from the
// kernel's link notifications, read on the event loop; each change of the kinds is reported once.
// The interfaces are those of the network namespace the query was created in.
class InterfaceReachability : public NetworkReachability {
public:
    InterfaceReachability();
    ~InterfaceReachability() override;

    Kinds checkConnectivity() override;

    // The kind an interface counts as, none when it does not count (down, not running, loopback).
    static std::optional<ConnectionKind> kindOf(const InterfaceFacts& facts);
    static Kinds kindsOf(const std::vector<InterfaceFacts>& interfaces);
    // The interfaces of this network namespace; throws ReachabilityUnavailable when they cannot be read.
    static std::vector<InterfaceFacts> interfaces();

protected:
    void watch(bool on) override;

private:
    void onLinkNotification();

    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<Kinds> lastReported_;
};

}  // namespace platform::system
