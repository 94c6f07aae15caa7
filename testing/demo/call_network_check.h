#pragma once

// Whether this machine can carry the demo call: the gateway, the agent and the program in one private
// network, with the program's window still on the user's display.

#include <optional>
#include <string>
#include <string_view>

namespace tandrell::testkit {

// Why the call cannot run here, in one short sentence; nothing when it can. Looks only, changes nothing.
std::optional<std::string> callNetworkUnavailable();

// True for an X display named with a host ("host:0", "localhost:10.0"), reached over TCP, which stays
// outside the private network; ":0", "unix:0" and socket paths go through files the network does not hide.
bool displayOverNetwork(std::string_view display);

// Moves this process (and the children it starts from now on) into the call's private network. Call it
// before any thread exists. Gives the reason when it fails.
std::optional<std::string> enterCallNetwork();

}  // namespace tandrell::testkit
