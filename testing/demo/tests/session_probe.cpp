// Stands in for the program under the launcher: prints the session it was given and whether the secure
// store keeps a value there, one "probe NAME=VALUE" line each.
#include "platform/system/keychain_secure_store.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

void tell(const char* name, const QString& value) {
    std::printf("probe %s=%s\n", name, value.toUtf8().constData());
}

QString storeOutcome() {
    // Without an address libdbus would autolaunch a bus on the display: exactly what the launcher prevents.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return QStringLiteral("no bus");
    }
    platform::system::KeychainSecureStore store(QStringLiteral("tandrell-demo-probe"));
    const QString written = QStringLiteral("kept-by-the-probe");
    try {
        ::tandrell::testkit::waitFor(store.write(QStringLiteral("probe"), written));
        const std::optional<QString> read = ::tandrell::testkit::waitFor(store.read(QStringLiteral("probe")));
        return read == written ? QStringLiteral("kept") : QStringLiteral("read back something else");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what()).section(QLatin1Char('\n'), 0, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const char* name :
         {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY"}) {
        tell(name, qEnvironmentVariable(name));
    }
    tell("store", storeOutcome());
    std::fflush(stdout);
    return 0;
}
