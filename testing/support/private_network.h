#pragma once

#include <string>
#include <vector>

namespace tandrell::testkit {

// A network of the test's own, for tests about where a fetch may go: a fresh network namespace with the
// loopback up (IPv4 and IPv6) and one address that stands for the public internet (kPublicAddress, from a
// range set aside for documentation that no private-range check covers), and a mount namespace in which
// /etc/hosts and /etc/resolv.conf are the test's own, so that the system's own resolver answers names as the
// test says. Nothing of the machine's network is reachable and nothing is left behind: the kernel drops both
// namespaces with the process.
//
// Call enter() first thing in main, before any thread exists (namespaces are per thread and only threads
// started afterwards share them). Needs root. testing/janus/test_network.h is the gateway tests' kind.
class PrivateNetwork {
public:
    static constexpr const char* kPublicAddress = "203.0.113.7";

    // `hosts`: the lines of the hosts file; names it does not hold go to the name server at `nameServer`
    // (an address in the namespace, where the test serves DNS). Throws std::runtime_error with the reason.
    static void enter(const std::vector<std::string>& hosts, const std::string& nameServer);
};

}  // namespace tandrell::testkit
