/*
 * Runs the storage tests with XDG_DATA_HOME pointing to a temporary directory, set before they
 * look up any path.
 */
#include "storage_test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    tandrell::core::testkit::useTestApplicationNames();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
