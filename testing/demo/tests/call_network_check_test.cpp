#include "testing/demo/call_network_check.h"

#include <gtest/gtest.h>

namespace tandrell::testkit {
namespace {

TEST(CallNetworkCheck, OnlyADisplayNamedWithAHostIsReachedOverTheNetwork) {
    const struct {
        const char* display;
        bool overNetwork;
    } cases[] = {
        {":0", false},
        {":99.0", false},
        {"unix:1", false},
        {"/tmp/.X11-unix/X0", false},  // a socket path
        {"/private/tmp/launch-x/org.xquartz:0", false},
        {"", false},
        {"localhost:10.0", true},  // forwarded over ssh
        {"192.0.2.7:0", true},
        {"[::1]:0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayOverNetwork(c.display), c.overNetwork) << c.display;
    }
}

}  // namespace
}  // namespace tandrell::testkit
