/*
 * Looks for what would keep the demo call from running, then moves the process into the private
 * network as a separate step. The checks run in a fixed order and the first that fails gives the
 * only reason, so a machine lacking several parts names them one run at a time. Failure to enter
 * is turned from an exception into the same kind of optional reason, so a caller handles both
 * steps alike.
 */
#include "testing/demo/call_network_check.h"

#include "testing/janus/test_network.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace tandrell::testkit {
namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // Empty entries, as in "/bin::/usr/bin", are skipped rather than read as the current
        // directory.
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool displayOverNetwork(std::string_view display) {
    // The last colon splits host from display number: "localhost:10.0" gives "localhost", ":0"
    // gives an empty host.
    const std::size_t colon = display.rfind(':');
    const std::string_view host =
        colon == std::string_view::npos ? std::string_view() : display.substr(0, colon);
    return !host.empty() && host != "unix" && host.front() != '/';
}

std::optional<std::string> callNetworkUnavailable() {
    if (geteuid() != 0) {
        return "the call's private network needs root";
    }
    if (!onPath("ip")) {
        return "ip (iproute2) is not installed";
    }
    if (!onPath("janus")) {
        return "the gateway (janus) is not installed";
    }
    // Names the interpreter by its full path, so PATH plays no part here.
    if (std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") != 0) {
        return "the agent needs python3-aiortc";
    }
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && displayOverNetwork(display)) {
        return std::string("the display ") + std::getenv("DISPLAY") +
               " is reached over the network, which the call's private network cannot reach";
    }
    return std::nullopt;
}

std::optional<std::string> enterCallNetwork() {
    try {
        TestNetwork::enter();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace tandrell::testkit
