#pragma once

#include "platform/system/network_reachability.h"

#include <utility>

namespace tandrell::testkit {

// Reachability the test decides: the kinds it answers, a failing query, and reports made by hand.
class ScriptedReachability : public platform::system::NetworkReachability {
public:
    Kinds checkConnectivity() override {
        ++checks;
        if (fails) {
            throw platform::system::ReachabilityUnavailable("no network information backend");
        }
        return kinds;
    }
    // Wi-Fi up, or nothing up.
    void setOnline(bool online) {
        kinds = online ? Kinds{platform::system::ConnectionKind::wifi}
                       : Kinds{platform::system::ConnectionKind::none};
    }
    // Reports `next` to the listeners as a change of the platform's.
    void change(Kinds next) {
        kinds = std::move(next);
        report(kinds);
    }

    Kinds kinds{platform::system::ConnectionKind::wifi};
    bool fails = false;
    int checks = 0;
};

}  // namespace tandrell::testkit
