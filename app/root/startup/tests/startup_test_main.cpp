#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

// The application-support directory and the runtime folder live in folders of this run.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tandrell-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("startup"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
