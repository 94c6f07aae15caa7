// Prints the device identifier as a fresh start of the application sees it.
#include "core/device/device_info_service.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const QString id = ::tandrell::testkit::waitFor(tandrell::core::DeviceInfoService::getDeviceId());
        std::printf("%s\n", id.toUtf8().constData());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
