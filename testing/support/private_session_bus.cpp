/*
 * Starts a dbus-daemon and, when asked, a gnome-keyring-daemon under a temporary directory, and
 * points this process's environment at them. The constructor does everything in order: folders,
 * environment, bus, keyring; the first failure is kept as text and ends the setup instead of
 * throwing. Environment changes go through one method that records the old value, and the
 * destructor stops the daemons and plays the record back.
 */
#include "testing/support/private_session_bus.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusServiceWatcher>
#include <QtTest/QSignalSpy>

#include <optional>

namespace tandrell::testkit {
namespace {

// Generous: a loaded machine may take a while to start the daemons.
constexpr int kStartDeadlineMs = 20000;
constexpr int kStopDeadlineMs = 5000;
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
// Each name here must also be set in environment(): the constructor looks the values up there, and
// a missing one would come back empty and unset the variable.
const char* const kFolderVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                        "XDG_RUNTIME_DIR"};

// A session bus without service directories, so nothing is ever activated on demand.
const char* const kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

PrivateSessionBus::PrivateSessionBus(Mode mode, Folders folders) {
    if (!root_.isValid()) {
        failure_ = QStringLiteral("no temporary directory");
        return;
    }
    for (const char* sub : {"home/.local/share", "home/.config", "home/.cache", "run", "bus"}) {
        QDir(root_.path()).mkpath(QString::fromLatin1(sub));
    }
    // XDG_RUNTIME_DIR is expected to be accessible to its owner alone, so the mode is narrowed to
    // 0700.
    QFile::setPermissions(root_.path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (folders == Folders::temporary) {
        const QProcessEnvironment own = environment();
        for (const char* name : kFolderVariables) {
            setEnvironment(name, own.value(QString::fromLatin1(name)).toUtf8());
        }
        setEnvironment("DISPLAY", QByteArray());  // no X11 autolaunch of another bus
    }

    // The address names a socket path that nothing creates, so connecting fails instead of falling
    // back to the real session bus. No daemon is started.
    if (mode == Mode::noBus) {
        address_ = QStringLiteral("unix:path=%1/bus/nobody-listens").arg(root_.path());
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        return;
    }
    startBus();
    if (failure_.isEmpty() && mode == Mode::keyring) {
        startKeyring();
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // Qt keeps a named connection open until it is dropped by name, even after the local handle in
    // startKeyring() is gone. It goes before the bus it is connected to.
    QDBusConnection::disconnectFromBus(QStringLiteral("tandrell-test-probe"));
    // The keyring is a client of the bus, so it stops first.
    stop(keyring_);
    stop(bus_);
    // Undone newest first, so that if a name was saved twice its oldest value is the one that
    // remains.
    for (auto it = savedEnvironment_.crbegin(); it != savedEnvironment_.crend(); ++it) {
        if (it->second) {
            qputenv(it->first.constData(), *it->second);
        } else {
            qunsetenv(it->first.constData());
        }
    }
}

void PrivateSessionBus::startBus() {
    const QString configPath = root_.path() + QStringLiteral("/bus.conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        failure_ = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // The daemon picks the socket's name inside this directory itself, which is why the address
    // has to be read from its output.
    config.write(QString::fromLatin1(kBusConfig).arg(root_.path() + QStringLiteral("/bus")).toUtf8());
    config.close();

    bus_.setProcessEnvironment(environment());
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                QStringLiteral("--config-file=") + configPath});
    const QDeadlineTimer deadline(kStartDeadlineMs);
    // Waits for a whole line, since output may arrive in pieces. An early exit of the daemon or
    // the deadline also ends the wait, and the address then stays empty unless a line was left to
    // read.
    while (!bus_.canReadLine() && !deadline.hasExpired() && bus_.state() != QProcess::NotRunning) {
        bus_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        failure_ =
            QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(bus_.readAllStandardError());
        return;
    }
    // Must happen before startKeyring(): environment() copies the process's variables, and that is
    // how the keyring learns which bus to join.
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

void PrivateSessionBus::startKeyring() {
    QDBusConnection probe = QDBusConnection::connectToBus(address_, QStringLiteral("tandrell-test-probe"));
    if (!probe.isConnected()) {
        failure_ = QStringLiteral("cannot reach the private bus");
        return;
    }
    // The watcher exists before the daemon starts, so a registration at any later moment is seen.
    QDBusServiceWatcher watcher(kSecretsName, probe, QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);

    keyring_.setProcessEnvironment(environment());
    keyring_.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(kStartDeadlineMs)) {
        failure_ = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // With --unlock the daemon reads the password from standard input up to its end, so the
    // channel must be closed after writing.
    keyring_.write("test-keyring-password");
    keyring_.closeWriteChannel();

    // A started process is not yet a ready one; owning the name is the proof. The direct question
    // covers a name already taken, the spy one taken later.
    if (!probe.interface()->isServiceRegistered(kSecretsName).value() && !registered.wait(kStartDeadlineMs)) {
        failure_ = QStringLiteral("the keyring never offered the Secret Service: ") +
                   QString::fromUtf8(keyring_.readAllStandardError());
    }
}

// Remembers whether the variable existed as well as its value, so restoring can tell an unset
// variable from an empty one. An empty value unsets the variable.
void PrivateSessionBus::setEnvironment(const char* name, const QByteArray& value) {
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name)) {
        previous = qgetenv(name);
    }
    savedEnvironment_.append({QByteArray(name), previous});
    if (value.isEmpty()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

QProcessEnvironment PrivateSessionBus::environment() const {
    QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    own.insert(QStringLiteral("HOME"), home());
    own.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    own.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    own.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    own.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.path() + QStringLiteral("/run"));
    // No X11 autolaunch of another bus, and no keyring prompt on the display.
    own.remove(QStringLiteral("DISPLAY"));
    return own;
}

// Asks politely first and kills after 5 s, so one process holds up the destructor for at most
// about 10 s. A process that never started returns at once.
void PrivateSessionBus::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(kStopDeadlineMs)) {
        process.kill();
        process.waitForFinished(kStopDeadlineMs);
    }
}

}  // namespace tandrell::testkit
