// The Linux query against real links: the test runs in a network namespace of its own (lo, and a veth pair
// v0/v1 that comes up with it), changes the links with `ip` and a tun device, and waits for the reports.
#include "platform/system/interface_reachability.h"
#include "test_network.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

// After net/if.h, whose definitions it shares.
#include <linux/if_tun.h>

#include <cstring>
#include <functional>

namespace platform::system {
namespace {

using K = ConnectionKind;
using Kinds = NetworkReachability::Kinds;
using tandrell::testkit::TestNetwork;
using tandrell::testkit::waitUntil;

// Waits until the query says `expected`, woken by its own reports.
bool settlesAt(InterfaceReachability& query, const Kinds& expected) {
    Kinds last;
    platform::state::Subscription watching =
        query.onConnectivityChanged([&](const Kinds& kinds) { last = kinds; });
    return query.checkConnectivity() == expected || waitUntil([&] { return last == expected; });
}

// A tun device held open by this process, so that its link has a carrier once it is up.
class TunDevice {
public:
    explicit TunDevice(const char* name) : fd_(::open("/dev/net/tun", O_RDWR | O_CLOEXEC)) {
        ifreq request{};
        std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        attached_ = fd_ >= 0 && ::ioctl(fd_, TUNSETIFF, &request) == 0;
    }
    ~TunDevice() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool attached() const { return attached_; }

private:
    int fd_;
    bool attached_ = false;
};

TEST(InterfaceReachabilityNetnsTest, EachLinkChangeIsReportedOnceWithItsKinds) {
    ASSERT_TRUE(TestNetwork::entered());
    {
        InterfaceReachability probe;  // the pair was just brought up; its carrier may still be on its way
        ASSERT_TRUE(settlesAt(probe, {K::ethernet}));
    }
    InterfaceReachability query;
    std::vector<Kinds> reports;
    const platform::state::Subscription subscription =
        query.onConnectivityChanged([&](const Kinds& kinds) { reports.push_back(kinds); });

    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "down"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 1; }));
    EXPECT_EQ(query.checkConnectivity(), (Kinds{K::none})) << "lo is up but never counts";

    TestNetwork::ip({"link", "set", TestNetwork::kInterface, "up"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 2; }));

    const TunDevice tunnel("t0");
    ASSERT_TRUE(tunnel.attached()) << "no /dev/net/tun";
    TestNetwork::ip({"link", "set", "t0", "up"});
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 3; }));

    // Every step shows in its own report; nothing in between is repeated.
    EXPECT_EQ(reports, (std::vector<Kinds>{{K::none}, {K::ethernet}, {K::ethernet, K::vpn}}));
}

}  // namespace
}  // namespace platform::system
