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

int main(int argc, char** argv) {
    try {
        tandrell::testkit::TestNetwork::enter();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
