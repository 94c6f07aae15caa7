/*
 * Runs a PulseAudio daemon whose modules are all given on the command line, waits until its log
 * says it is ready, and only then points the PULSE_* variables of this process at it. A failure on
 * the way leaves the object unavailable with a reason, and the pipeline descriptions handed to
 * callers depend on that flag. The destructor stops the daemon and restores the variables.
 */
#include "testing/support/private_sound_server.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>

namespace tandrell::testkit {
namespace {

// Generous: a loaded machine may take a while to start the daemon.
constexpr int kStartDeadlineMs = 20000;
// The loopback's latency when the microphone opens promptly: a hardware source's usual fragment.
constexpr int kPromptMicrophoneLatencyMs = 20;
constexpr int kStopDeadlineMs = 5000;
// Looked for in the daemon's log, so it relies on the log target and level passed in start().
const QByteArray kReadyLine = "Daemon startup complete";

}  // namespace

PrivateSoundServer::PrivateSoundServer(MicrophoneOpening opening) {
    start(opening);
    if (!available_)
        qWarning().noquote() << "No private sound server, using a tone and a fake sink:" << failure_;
}

// After a failed start there is nothing to undo: the daemon is not running and no variable was
// saved.
PrivateSoundServer::~PrivateSoundServer() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(kStopDeadlineMs)) {
            daemon_.kill();
            daemon_.waitForFinished(kStopDeadlineMs);
        }
    }
    for (auto it = savedEnvironment_.crbegin(); it != savedEnvironment_.crend(); ++it) {
        if (it->second) {
            qputenv(it->first.constData(), *it->second);
        } else {
            qunsetenv(it->first.constData());
        }
    }
}

// Saves the earlier value, or its absence, before overwriting; the destructor walks the list
// backwards.
void PrivateSoundServer::setEnvironment(const char* name, const QByteArray& value) {
    savedEnvironment_.emplace_back(
        name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

void PrivateSoundServer::start(MicrophoneOpening opening) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        failure_ = QStringLiteral("pulseaudio is not installed");
        return;
    }
    if (!root_.isValid()) {
        failure_ = QStringLiteral("no temporary directory");
        return;
    }
    const QString home = root_.filePath(QStringLiteral("home"));
    const QString runtime = root_.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    const QString socket = root_.filePath(QStringLiteral("native"));
    // This copy is for the daemon alone. It gets its own home and runtime folders, and loses the
    // display and session bus addresses that would lead it to the desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    daemon_.setProcessEnvironment(environment);
    // The log goes to standard error; merging the channels lets one readyRead handler see all
    // output.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.setProgram(program);
    QStringList arguments{
        QStringLiteral("-n"),  // no default script: only the modules below
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("--log-level=info"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kSinkName)),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kMicrophoneName)),
    };
    // Modules load in the order of the arguments, so each sink stands before the module that plays
    // into it. Here the sine plays straight into the microphone's sink.
    if (opening == MicrophoneOpening::Slow) {
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-sine sink=%1 frequency=440").arg(QLatin1String(kMicrophoneName));
    } else {
        // The path is sine, tone sink, that sink's monitor, loopback, microphone sink. The first
        // arg() call fills %1 and %2 and the second fills %3, giving latency_msec=20. The
        // dont_move options keep the server from routing the loopback elsewhere.
        arguments << QStringLiteral("-L")
                  << QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kToneName))
                  << QStringLiteral("-L")
                  << QStringLiteral("module-sine sink=%1 frequency=440").arg(QLatin1String(kToneName))
                  << QStringLiteral("-L")
                  << QStringLiteral(
                         "module-loopback source=%1.monitor sink=%2 latency_msec=%3 source_dont_move=true "
                         "sink_dont_move=true")
                         .arg(QLatin1String(kToneName), QLatin1String(kMicrophoneName))
                         .arg(kPromptMicrophoneLatencyMs);
    }
    daemon_.setArguments(arguments);
    QByteArray output;
    bool ready = false;
    // Output is accumulated before searching, because the ready line may be split between two
    // reads.
    QObject::connect(&daemon_, &QProcess::readyRead, [&] {
        output += daemon_.readAll();
        ready = ready || output.contains(kReadyLine);
    });
    QSignalSpy finished(&daemon_, &QProcess::finished);
    daemon_.start();
    if (!daemon_.waitForStarted(kStartDeadlineMs)) {
        failure_ = QStringLiteral("pulseaudio did not start: ") + daemon_.errorString();
        return;
    }
    QDeadlineTimer deadline(kStartDeadlineMs);
    // waitForReadyRead() emits the signals itself, so no event loop is needed. The finished spy
    // ends the loop early when the daemon exits, instead of sitting out the 20 s.
    while (!ready && finished.isEmpty() && !deadline.hasExpired()) {
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
    }
    // The handler refers to local variables of this method, while the daemon lives on after it
    // returns, so it must be disconnected here.
    QObject::disconnect(&daemon_, &QProcess::readyRead, nullptr, nullptr);
    if (!ready) {
        // Only the last 2000 bytes of the log are kept, where the reason for stopping is most
        // likely to be.
        failure_ =
            QStringLiteral("pulseaudio did not become ready: ") + QString::fromLocal8Bit(output.right(2000));
        daemon_.kill();
        daemon_.waitForFinished(kStopDeadlineMs);
        return;
    }
    // Set only once the daemon is ready, so a failed start leaves the process's own sound settings
    // as they were.
    setEnvironment("PULSE_SERVER", ("unix:" + socket).toUtf8());
    setEnvironment("PULSE_SINK", kSinkName);
    setEnvironment("PULSE_SOURCE", QByteArray(kMicrophoneName) + ".monitor");
    available_ = true;
    // Comes after the variables are set, because the reader process inherits them to find the
    // server and the default source.
    if (opening == MicrophoneOpening::Prompt) {
        waitForPromptMicrophone();
    }
}

// The microphone's sink began with one long block before the loopback asked for short ones; a first reader
// waits that block out, and every later one hears at once.
void PrivateSoundServer::waitForPromptMicrophone() {
    QProcess reader;
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("pulsesrc"), QStringLiteral("num-buffers=1"),
                  QStringLiteral("!"), QStringLiteral("fakesink")});
    // A failure here is only logged: the server stays available.
    if (!reader.waitForFinished(kStartDeadlineMs) || reader.exitCode() != 0) {
        qWarning().noquote() << "The private microphone did not deliver:" << reader.readAll();
        reader.kill();
        reader.waitForFinished(kStopDeadlineMs);
    }
}

// No device is named, so pulsesrc follows PULSE_SOURCE to the microphone's monitor.
QString PrivateSoundServer::sourceDescription() const {
    if (available_)
        return QStringLiteral("pulsesrc");
    return QStringLiteral("audiotestsrc is-live=true wave=sine freq=440");
}

// PULSE_SINK sends playback to this same sink, so its monitor carries what was played.
std::optional<QString> PrivateSoundServer::monitorDescription() const {
    if (!available_)
        return std::nullopt;
    return QStringLiteral("pulsesrc device=%1.monitor").arg(QLatin1String(kSinkName));
}

}  // namespace tandrell::testkit
