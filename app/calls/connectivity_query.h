#pragma once

#include "platform/system/network_reachability.h"

#include <string>
#include <vector>

namespace tandrell::calls {

// The kinds of the platform's reachability query (platform/system), which the call engine watches and logs in
// this form.
using ConnectionKind = platform::system::ConnectionKind;

// "ConnectivityResult.wifi"
std::string toString(ConnectionKind kind);
// "[ConnectivityResult.wifi, ...]"
std::string toString(const std::vector<ConnectionKind>& kinds);

}  // namespace tandrell::calls
