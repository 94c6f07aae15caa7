/*
 * Checks how facts about interfaces become connection kinds, and how listeners are added, called
 * and dropped. The tables feed made-up flags and link types to static functions, so they depend on
 * no real link; other tests ask this machine and Qt and accept whatever valid answer they give.
 * For the listeners, a small query class lets the test send the reports itself and records when
 * watching is switched on or off.
 */
#include "platform/system/interface_reachability.h"
#include "platform/system/qt_reachability.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>

namespace platform::system {
namespace {

using K = ConnectionKind;

TEST(InterfaceReachabilityTest, EachInterfaceCountsByItsStateAndLink) {
    struct Case {
        const char* name;
        InterfaceFacts facts;
        std::optional<ConnectionKind> kind;
    };
    // Both flags are needed to count: the rows with IFF_UP alone expect no kind, for ethernet and
    // tunnel alike.
    const unsigned live = IFF_UP | IFF_RUNNING;
    // Wired and wireless links share ARPHRD_ETHER, so the last field decides: eth0 with false is
    // ethernet, wlan0 with true is wifi. ARPHRD_NONE means vpn with or without IFF_POINTOPOINT,
    // and a live link of a type with no kind of its own still counts, as other.
    const Case cases[] = {
        {"ethernet up and running", {"eth0", live, ARPHRD_ETHER, false}, K::ethernet},
        {"ethernet up without carrier", {"eth0", IFF_UP, ARPHRD_ETHER, false}, std::nullopt},
        {"ethernet down", {"eth0", 0, ARPHRD_ETHER, false}, std::nullopt},
        {"loopback", {"lo", live | IFF_LOOPBACK, ARPHRD_LOOPBACK, false}, std::nullopt},
        {"wireless", {"wlan0", live, ARPHRD_ETHER, true}, K::wifi},
        {"tun device", {"tun0", live | IFF_POINTOPOINT, ARPHRD_NONE, false}, K::vpn},
        {"WireGuard", {"wg0", live, ARPHRD_NONE, false}, K::vpn},
        {"IP in IP", {"ipip0", live, ARPHRD_TUNNEL, false}, K::vpn},
        {"GRE", {"gre0", live, ARPHRD_IPGRE, false}, K::vpn},
        {"PPP", {"ppp0", live | IFF_POINTOPOINT, ARPHRD_PPP, false}, K::vpn},
        {"tunnel down", {"tun0", IFF_UP, ARPHRD_NONE, false}, std::nullopt},
        {"unknown link", {"ib0", live, ARPHRD_INFINIBAND, false}, K::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterfaceReachability::kindOf(c.facts), c.kind) << c.name;
    }
}

TEST(InterfaceReachabilityTest, KindsAreListedOnceInOrderAndNoneWhenNothingCounts) {
    const unsigned live = IFF_UP | IFF_RUNNING;
    const InterfaceFacts lo{"lo", live | IFF_LOOPBACK, ARPHRD_LOOPBACK, false};
    const InterfaceFacts tun{"tun0", live, ARPHRD_NONE, false};
    const InterfaceFacts eth{"eth0", live, ARPHRD_ETHER, false};
    const InterfaceFacts eth1{"eth1", live, ARPHRD_ETHER, false};
    const InterfaceFacts wlan{"wlan0", live, ARPHRD_ETHER, true};
    EXPECT_EQ(InterfaceReachability::kindsOf({}), (NetworkReachability::Kinds{K::none}));
    EXPECT_EQ(InterfaceReachability::kindsOf({lo}), (NetworkReachability::Kinds{K::none}));
    // Five interfaces give three kinds: lo drops out, eth1 and eth merge into one ethernet, and
    // vpn comes last although the tunnel was passed first.
    EXPECT_EQ(InterfaceReachability::kindsOf({tun, lo, eth1, eth, wlan}),
              (NetworkReachability::Kinds{K::wifi, K::ethernet, K::vpn}));
}

TEST(InterfaceReachabilityTest, ThisMachinesInterfacesCanBeRead) {
    InterfaceReachability query;
    const NetworkReachability::Kinds kinds = query.checkConnectivity();
    ASSERT_FALSE(kinds.empty());
    // Normalizing must change nothing, which shows that the answer already has its duplicates
    // removed and its order fixed.
    EXPECT_EQ(kinds, normalizedKinds(kinds));
}

// A query whose reports the test makes.
class ReportingQuery : public NetworkReachability {
public:
    Kinds checkConnectivity() override { return {K::wifi}; }
    using NetworkReachability::report;
    // Gets one entry for each call of `watch`, so repeated switching would show up as extra
    // entries.
    std::vector<bool> watching;

protected:
    void watch(bool on) override { watching.push_back(on); }
};

TEST(NetworkReachabilityTest, ListenersHearReportsUntilTheirSubscriptionEnds) {
    ReportingQuery query;
    std::vector<std::string> heard;
    // Declared ahead of `first`, whose listener captures it by reference, but filled in later, so
    // that `first` is registered first and is called before it.
    platform::state::Subscription second;
    platform::state::Subscription first = query.onConnectivityChanged([&](const NetworkReachability::Kinds&) {
        heard.push_back("first");
        second.cancel();  // a listener may end another one's subscription while reports go out
    });
    second =
        query.onConnectivityChanged([&](const NetworkReachability::Kinds&) { heard.push_back("second"); });
    EXPECT_EQ(query.listenerCount(), 2u);
    EXPECT_EQ(query.watching, std::vector<bool>{true});

    query.report({K::ethernet});
    // `second` was cancelled while this very report was going out, so it must be skipped in the
    // same round and not just from the next one.
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
    EXPECT_EQ(query.listenerCount(), 1u);

    first.cancel();
    query.report({K::none});
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
    // Two listeners switched watching on once, and it went off only when the last of them left.
    EXPECT_EQ(query.watching, (std::vector<bool>{true, false}));
}

TEST(NetworkReachabilityTest, ASubscriptionMayOutliveItsQuery) {
    platform::state::Subscription subscription;
    {
        ReportingQuery query;
        subscription = query.onConnectivityChanged([](const NetworkReachability::Kinds&) {});
    }
    // The query died at the end of the block with the subscription still active, so cancel has to
    // cope with a query that is gone.
    EXPECT_NO_THROW(subscription.cancel());
}

TEST(NetworkReachabilityTest, QtsQueryAnswersOrSaysItCannotTell) {
    QtReachability query;
    try {
        const NetworkReachability::Kinds kinds = query.checkConnectivity();
        EXPECT_EQ(kinds.size(), 1u);
    } catch (const ReachabilityUnavailable&) {
        SUCCEED() << "no backend here, or it cannot tell";
    }
}

}  // namespace
}  // namespace platform::system
