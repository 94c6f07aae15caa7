/*
 * Moves the calling process into a new network namespace and builds its interfaces by running the
 * `ip` tool. enter() sets gEntered as its last step, so a failure part way leaves entered() false.
 */
#include "test_network.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::testkit {
namespace {

bool gEntered = false;

// Runs `ip` with fixed arguments (no shell) and waits for it.
void runIp(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    // These pointers refer to the strings in args, which must not change until exec. The array is
    // built before fork(), so the child has nothing left to allocate.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) {
        execvp("ip", argv.data());
        // _exit() skips the exit handlers and stream buffers copied from the parent. The 127 makes
        // a missing `ip` show up as a failed command.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& arg : args) command += arg + " ";
        throw std::runtime_error("network set-up failed: " + command);
    }
}

void writeSysctl(const char* path, const char* value) {
    std::ofstream file(path);
    file << value;
    if (!file)
        throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace

void TestNetwork::enter() {
    if (gEntered)
        return;
    if (unshare(CLONE_NEWNET) != 0)
        throw std::runtime_error(std::string("cannot create a network namespace (needs root): ") +
                                 std::strerror(errno));
    // Must follow unshare(), or the machine's own settings would change. `default` covers
    // interfaces created later, such as the veth pair.
    writeSysctl("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    writeSysctl("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    runIp({"link", "set", "lo", "up"});
    runIp({"link", "add", kInterface, "type", "veth", "peer", "name", kPeerInterface});
    runIp({"link", "set", kInterface, "up"});
    runIp({"link", "set", kPeerInterface, "up"});
    runIp({"addr", "add", std::string(kIceAddress) + "/32", "dev", kInterface});
    gEntered = true;
}

bool TestNetwork::entered() {
    return gEntered;
}

void TestNetwork::ip(std::vector<std::string> arguments) {
    runIp(std::move(arguments));
}

}  // namespace tandrell::testkit
