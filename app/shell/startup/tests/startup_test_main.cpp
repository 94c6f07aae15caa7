#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

// The application-support directory lives in a folder of this run.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tandrell-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("startup"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
