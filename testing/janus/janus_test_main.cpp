// main for test binaries that talk to a real gateway: enters the private test network first
// (before Qt or anything else starts a thread), then runs the tests on a Qt application.
#include "test_network.h"

#include <gtest/gtest.h>

#include <cstdio>

#ifdef TANDRELL_GUI_MAIN
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#ifdef TANDRELL_SESSION_BUS_MAIN
#include "testing/support/private_session_bus.h"
#endif

int main(int argc, char** argv) {
    try {
        tandrell::testkit::TestNetwork::enter();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
#ifdef TANDRELL_SESSION_BUS_MAIN
    // Its own session bus (in DBUS_SESSION_BUS_ADDRESS), before anything of Qt uses one. The bus clears the
    // display so that nothing autolaunches another; once it runs, the tests' windows need the display back.
    const QByteArray display = qgetenv("DISPLAY");
    const tandrell::testkit::PrivateSessionBus bus(tandrell::testkit::PrivateSessionBus::Mode::busOnly);
    if (!bus.failure().isEmpty()) {
        std::fprintf(stderr, "no private session bus: %s\n", qPrintable(bus.failure()));
        return 1;
    }
    qputenv("DISPLAY", display);
#endif
    int result = 0;
    {
        TestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
