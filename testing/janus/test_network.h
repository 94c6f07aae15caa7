#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tandrell::testkit {

// A private network namespace for tests that run media through the gateway.
//
// The gateway never gathers ICE candidates on loopback interfaces, and tests must not touch the
// machine's real network. enter() moves this process into a fresh network namespace with
// `lo` up, a veth pair (kInterface / its peer) whose end carries kIceAddress, and IPv6 off.
// Children (the gateway, agent peers) inherit it; the kernel removes it when the last process in
// it exits, so nothing is left behind even after a crash.
//
// Call it first thing in main, before any thread exists: the namespace is per thread and only
// threads started afterwards share it. Needs root (CAP_SYS_ADMIN). An X server started outside
// (xvfb-run) stays reachable through its socket file in /tmp/.X11-unix: Xlib and xcb try the
// abstract socket (which belongs to the old namespace) and then fall back to that file.
class TestNetwork {
public:
    static constexpr const char* kInterface = "v0";
    static constexpr const char* kPeerInterface = "v1";
    static constexpr const char* kIceAddress = "127.0.0.2";

    // Throws std::runtime_error with the reason when the namespace cannot be made.
    static void enter();

    // True once enter() succeeded in this process.
    static bool entered();

    // Runs `ip` with these arguments (no shell) and waits for it; throws std::runtime_error when it fails.
    static void ip(std::vector<std::string> arguments);
};

}  // namespace tandrell::testkit
