#include "testing/support/private_network.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tandrell::testkit {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("private network: " + what + ": " + std::strerror(errno));
}

// The interface's flags and addresses through the classic socket calls: no helper program needed.
void raiseLoopback(const char* publicAddress) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        fail("socket");
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &loopback) != 0)
        fail("reading the loopback's flags");
    loopback.ifr_flags = short(loopback.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(fd, SIOCSIFFLAGS, &loopback) != 0)
        fail("raising the loopback");
    ifreq alias{};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* address = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    address->sin_family = AF_INET;
    if (::inet_pton(AF_INET, publicAddress, &address->sin_addr) != 1)
        fail("not an address");
    if (::ioctl(fd, SIOCSIFADDR, &alias) != 0)
        fail("adding the public address");
    ::close(fd);
}

// Writes `text` to a new file and puts it over `target` in this mount namespace only; the mount keeps the
// file once its name is gone.
void cover(const std::string& target, const std::string& text, const std::string& folder) {
    const std::string path = folder + "/cover";
    {
        std::ofstream file(path);
        file << text;
        if (!file)
            fail("writing " + path);
    }
    if (::mount(path.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        fail("covering " + target);
    ::unlink(path.c_str());
}

}  // namespace

void PrivateNetwork::enter(const std::vector<std::string>& hosts, const std::string& nameServer) {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        fail("new namespaces (needs root)");
    // Our mounts stay ours: nothing propagates back to the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("making the mounts private");
    raiseLoopback(kPublicAddress);
    char folder[] = "/tmp/private-network-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        fail("a folder for the files");
    std::string hostsText;
    for (const std::string& line : hosts) hostsText += line + "\n";
    cover("/etc/hosts", hostsText, folder);
    cover("/etc/resolv.conf", "nameserver " + nameServer + "\noptions timeout:1 attempts:1\n", folder);
    ::rmdir(folder);
}

}  // namespace tandrell::testkit
