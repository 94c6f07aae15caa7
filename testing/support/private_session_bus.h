#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>

namespace tandrell::testkit {

// A throw-away desktop session for one process: its own D-Bus session bus and, when asked, an unlocked
// keyring serving the Secret Service on it. The bus and the keyring always keep their files in a temporary
// directory with no display, so no real keyring or desktop service is touched; by default the process's
// HOME and XDG folders move there too. The bus activates nothing, so a name is served only by what is
// started on it. Must be set up before the process first uses the bus.
class PrivateSessionBus {
public:
    enum class Mode {
        keyring,  // a bus with an unlocked keyring on it
        busOnly,  // a bus on which nobody offers the Secret Service (and nothing can be activated)
        noBus,    // the session bus address leads nowhere
    };
    enum class Folders {
        temporary,  // HOME and the XDG folders of the process are in the temporary directory; no DISPLAY
        kept,       // the process keeps its HOME, XDG folders and DISPLAY; only the session is new
    };

    explicit PrivateSessionBus(Mode mode, Folders folders = Folders::temporary);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when everything started; otherwise what went wrong.
    const QString& failure() const { return failure_; }
    // The bus's and the keyring's HOME (the process's too with Folders::temporary).
    QString home() const { return root_.path() + QStringLiteral("/home"); }
    // The bus address (also in DBUS_SESSION_BUS_ADDRESS while this lives).
    const QString& address() const { return address_; }

private:
    void startBus();
    void startKeyring();
    void setEnvironment(const char* name, const QByteArray& value);
    // What the bus and the keyring run with: the temporary folders and no display.
    QProcessEnvironment environment() const;
    static void stop(QProcess& process);

    QTemporaryDir root_;
    QString address_;
    QString failure_;
    QProcess bus_;
    QProcess keyring_;
    QList<QPair<QByteArray, std::optional<QByteArray>>> savedEnvironment_;
};

}  // namespace tandrell::testkit
