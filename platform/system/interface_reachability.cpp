/*
 * Reads the Linux network interfaces with ioctl queries and reduces them to a list of connection
 * kinds. While watching, a netlink socket wakes the event loop on link changes; each wake empties
 * the socket, reads all interfaces afresh and reports only if the list differs from the last one.
 * The netlink socket, its notifier and the last list belong together and are set up and dropped by
 * watch. A single check needs none of them, since each reading opens its own query socket.
 */
#include "platform/system/interface_reachability.h"

#include <QtCore/QSocketNotifier>

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// After net/if.h, whose definitions they share.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/wireless.h>

#include <cerrno>
#include <cstring>
#include <string>

// Not in every C library's list of link types.
#ifndef ARPHRD_IP6GRE
#define ARPHRD_IP6GRE 823
#endif

namespace platform::system {
namespace {

// A socket for interface queries, closed when it goes.
class QuerySocket {
public:
    // The socket only gives ioctl a descriptor to work on; nothing is sent through it. If the
    // constructor throws, the destructor does not run, so -1 is not closed.
    QuerySocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) {
            throw ReachabilityUnavailable(std::string("cannot query network interfaces: ") +
                                          std::strerror(errno));
        }
    }
    ~QuerySocket() { ::close(fd_); }
    QuerySocket(const QuerySocket&) = delete;
    QuerySocket& operator=(const QuerySocket&) = delete;

    // False when the interface went away between listing and asking.
    bool ask(unsigned long request, const char* name, ifreq& answer) const {
        std::memset(&answer, 0, sizeof(answer));
        // Copying at most IFNAMSIZ - 1 bytes into the zeroed struct keeps the name terminated.
        std::strncpy(answer.ifr_name, name, IFNAMSIZ - 1);
        return ::ioctl(fd_, request, &answer) == 0;
    }
    bool wireless(const char* name) const {
        iwreq answer{};
        std::strncpy(answer.ifr_name, name, IFNAMSIZ - 1);
        // A refusal is the normal answer of a link without wireless extensions, not an error.
        return ::ioctl(fd_, SIOCGIWNAME, &answer) == 0;
    }

private:
    int fd_;
};

bool isTunnel(unsigned short hardwareType) {
    switch (hardwareType) {
        case ARPHRD_NONE:  // tun and WireGuard devices
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_IP6GRE:
        case ARPHRD_PPP:
            return true;
        default:
            return false;
    }
}

}  // namespace

InterfaceReachability::InterfaceReachability() = default;

// Done here because the base destructor could no longer reach this class's override.
InterfaceReachability::~InterfaceReachability() {
    watch(false);
}

std::optional<ConnectionKind> InterfaceReachability::kindOf(const InterfaceFacts& facts) {
    const unsigned upAndRunning = IFF_UP | IFF_RUNNING;
    // Both flags are needed: a port that is switched on but has no cable is typically IFF_UP
    // without IFF_RUNNING and does not count.
    if ((facts.flags & upAndRunning) != upAndRunning || (facts.flags & IFF_LOOPBACK) != 0) {
        return std::nullopt;
    }
    // Asked before the hardware type, because Wi-Fi links usually report ARPHRD_ETHER as well and
    // would be taken for Ethernet.
    if (facts.wireless) {
        return ConnectionKind::wifi;
    }
    // Also ahead of the Ethernet test, so an Ethernet-type link flagged point-to-point counts as
    // VPN.
    if (isTunnel(facts.hardwareType) || (facts.flags & IFF_POINTOPOINT) != 0) {
        return ConnectionKind::vpn;
    }
    if (facts.hardwareType == ARPHRD_ETHER) {
        return ConnectionKind::ethernet;
    }
    return ConnectionKind::other;
}

NetworkReachability::Kinds InterfaceReachability::kindsOf(const std::vector<InterfaceFacts>& interfaces) {
    Kinds kinds;
    for (const InterfaceFacts& facts : interfaces) {
        if (const std::optional<ConnectionKind> kind = kindOf(facts)) {
            kinds.push_back(*kind);
        }
    }
    // Two Ethernet ports and one Wi-Fi link come out as {wifi, ethernet}.
    return normalizedKinds(std::move(kinds));
}

std::vector<InterfaceFacts> InterfaceReachability::interfaces() {
    // Opened before the list is allocated, so a throw here leaves nothing to free.
    const QuerySocket socket;
    struct if_nameindex* listed = ::if_nameindex();
    if (listed == nullptr) {
        throw ReachabilityUnavailable(std::string("cannot list network interfaces: ") + std::strerror(errno));
    }
    std::vector<InterfaceFacts> result;
    // The array has no length; an entry with index 0 ends it.
    for (const struct if_nameindex* entry = listed; entry->if_index != 0; ++entry) {
        ifreq flags{};
        ifreq link{};
        if (!socket.ask(SIOCGIFFLAGS, entry->if_name, flags) ||
            !socket.ask(SIOCGIFHWADDR, entry->if_name, link)) {
            continue;
        }
        InterfaceFacts facts;
        facts.name = QString::fromLocal8Bit(entry->if_name);
        // ifr_flags is a signed short. Without the cast, a set top bit would spread: 0x8000 would
        // become 0xFFFF8000 in the wider field.
        facts.flags = static_cast<unsigned short>(flags.ifr_flags);
        facts.hardwareType = link.ifr_hwaddr.sa_family;
        facts.wireless = socket.wireless(entry->if_name);
        result.push_back(std::move(facts));
    }
    ::if_freenameindex(listed);
    return result;
}

NetworkReachability::Kinds InterfaceReachability::checkConnectivity() {
    return kindsOf(interfaces());
}

// Switching on twice keeps the running watch, and switching off when nothing runs does no harm,
// which the destructor relies on.
void InterfaceReachability::watch(bool on) {
    if (!on) {
        if (notifier_) {
            // A listener may end the last subscription from inside the notifier's own signal.
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
        if (socket_ >= 0) {
            ::close(socket_);
            socket_ = -1;
        }
        lastReported_.reset();
        return;
    }
    if (socket_ >= 0) {
        return;
    }
    // Non-blocking is essential: the reading loop goes on until the queue is empty, and a blocking
    // recv would then stall the event loop.
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socket_ < 0) {
        return;  // the current kinds can still be asked for; changes go unreported
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    try {
        // Read after the bind, so a change that happens meanwhile is already queued and triggers a
        // comparison. Without this first list, the next successful reading is reported whatever it
        // holds.
        lastReported_ = checkConnectivity();
    } catch (const ReachabilityUnavailable&) {
        lastReported_.reset();
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    // The notifier is its own context object, so the connection ends with it.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { onLinkNotification(); });
}

void InterfaceReachability::onLinkNotification() {
    // The messages only say that some link changed; the interfaces are asked again as a whole.
    char buffer[8192];
    while (true) {
        const ssize_t read = ::recv(socket_, buffer, sizeof(buffer), 0);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        // Drained (EAGAIN), or the kernel dropped messages (ENOBUFS): the interfaces are asked below anyway.
        if (read <= 0) {
            break;
        }
    }
    Kinds now;
    try {
        now = checkConnectivity();
    } catch (const ReachabilityUnavailable&) {
        // The last list is kept, and the next notification is compared with it.
        return;
    }
    if (lastReported_ == now) {
        return;
    }
    // Stored before reporting, because a listener may end the last subscription and so reset this
    // value; storing afterwards would bring a stale list back.
    lastReported_ = now;
    report(now);
}

}  // namespace platform::system
