#pragma once

#include "platform/state/subscription.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::system {

// A kind of network connection that is up.
enum class ConnectionKind { none, mobile, wifi, ethernet, vpn, bluetooth, other };

// The platform cannot tell which connections are up.
class ReachabilityUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine's network reachability: which kinds of connection are up, and reports when that changes.
// Linux asks the network interfaces themselves, so no network manager is needed; other systems use Qt's
// network information.
//
// Everything happens on the thread that uses the query (the application's event loop). Listeners are called
// with each new list of kinds, in registration order, never from inside `onConnectivityChanged`, and never
// after their subscription has ended. The platform queries report once per change of the list.
class NetworkReachability {
public:
    using Kinds = std::vector<ConnectionKind>;
    using Listener = std::function<void(const Kinds&)>;

    NetworkReachability();
    virtual ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    // The kinds that are up, each once, in the order of ConnectionKind; {none} when nothing is.
    // Throws ReachabilityUnavailable when the platform cannot tell.
    virtual Kinds checkConnectivity() = 0;

    [[nodiscard]] platform::state::Subscription onConnectivityChanged(Listener listener);
    std::size_t listenerCount() const;

    // The process-wide query of this platform.
    static NetworkReachability& system();

protected:
    // Hands `kinds` to every listener.
    void report(const Kinds& kinds);
    // The first listener arrived (true) or the last one left (false): start or stop watching the platform.
    virtual void watch(bool /*on*/) {}

private:
    struct Listeners;
    std::shared_ptr<Listeners> listeners_;
};

// Each kind once, in the order of ConnectionKind; {none} for an empty list or one of none only.
NetworkReachability::Kinds normalizedKinds(NetworkReachability::Kinds kinds);

}  // namespace platform::system
