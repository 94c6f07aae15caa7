// The notification tests share one private session bus, set up before anything uses the bus.
#include "testing/support/private_session_bus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tandrell::accounts::testkit {
QString gBusAddress;
}  // namespace tandrell::accounts::testkit

int main(int argc, char** argv) {
    const tandrell::testkit::PrivateSessionBus bus(tandrell::testkit::PrivateSessionBus::Mode::busOnly);
    if (bus.failure().isEmpty()) {
        tandrell::accounts::testkit::gBusAddress = bus.address();
    }
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
