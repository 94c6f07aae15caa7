/*
 * Drives two child processes from one Qt event loop. The double's output is cut into lines, and
 * its "listening " line writes the env file and starts the program. Either child's end, a failure
 * on the way and a caught signal lead to stop(), which ends both children and then the loop with
 * the exit code it was given.
 */
#include "testing/demo/demo_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace tandrell::testkit {
namespace {

// Global because a signal handler gets no context; watchSignals() fills it before installing the
// handler.
int gSignalPipe[2] = {-1, -1};

// Does no more than write(), which is async-signal-safe. Stopping children here would not be, so
// the signal's number goes through the pipe and the event loop does the rest.
void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    // A piped stdout is block-buffered; without the flush these lines could appear after output
    // the program writes straight to the same stream.
    std::fflush(stdout);
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    // Blocks for up to 5 seconds after the polite request and up to 5 more after the kill, so one
    // stubborn child can take 10 seconds.
    if (!process.waitForFinished(int(DemoRunOptions::kStopTimeout.count()))) {
        process.kill();
        process.waitForFinished(int(DemoRunOptions::kStopTimeout.count()));
    }
}

}  // namespace

DemoRun::DemoRun(DemoRunOptions options) : options_(std::move(options)) {}

DemoRun::~DemoRun() {
    stopProcess(program_);
    stopProcess(api_);
}

int DemoRun::exec() {
    watchSignals();
    QObject::connect(&api_, &QProcess::readyReadStandardOutput, this, &DemoRun::readApiLines);
    QObject::connect(&api_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (!programStarted_) {
            say(QStringLiteral("The API double ended before it listened"));
        } else {
            // The program would go on meeting refused connections only.
            say(status == QProcess::CrashExit
                    ? QStringLiteral("The API double ended (crashed or killed); stopping the program")
                    : QStringLiteral("The API double ended (exit code %1); stopping the program").arg(code));
        }
        stop(1);
    });
    QObject::connect(&program_, &QProcess::finished, this, [this](int code) { stop(code); });
    // A program that never started emits no finished signal, so this case needs its own way to
    // stop(). A crash does emit finished and is left to the handler above.
    QObject::connect(&program_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            say(QStringLiteral("Cannot start %1: %2").arg(options_.program, program_.errorString()));
            stop(1);
        }
    });
    // Only stderr is passed on; stdout stays with this process because readApiLines() takes its
    // orders from it.
    api_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    api_.setProcessEnvironment(options_.apiEnvironment);
    api_.start(options_.apiServer, options_.apiArguments);
    return QCoreApplication::exec();
}

void DemoRun::readApiLines() {
    apiBuffer_ += api_.readAllStandardOutput();
    qsizetype end;
    // A read may end in mid-line or hold several lines: "codes 1\nage" yields "codes 1" and keeps
    // "age" for the next read. The flag is tested each round because handling a line can call
    // stop().
    while (!stopping_ && (end = apiBuffer_.indexOf('\n')) >= 0) {
        const QByteArray line = apiBuffer_.left(end);
        apiBuffer_.remove(0, end + 1);
        onApiLine(line);
    }
}

void DemoRun::onApiLine(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    // Only the first such line starts the program; a later one falls through to the verbose log.
    if (text.startsWith(QStringLiteral("listening ")) && !programStarted_) {
        startProgram(text.mid(int(qstrlen("listening "))));
    } else if (text.startsWith(QStringLiteral("codes "))) {
        say(QStringLiteral("Codes of the double: ") + text.mid(int(qstrlen("codes "))));
    } else if (text.startsWith(QStringLiteral("agent: "))) {
        say(QStringLiteral("[agent] ") + text.mid(int(qstrlen("agent: "))));
    } else if (options_.verbose) {
        say(QStringLiteral("[api] ") + text);
    }
}

void DemoRun::startProgram(const QString& url) {
    QFile env(options_.envFile);
    if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        env.write(("API_URL=" + url + "\n").toUtf8()) < 0) {
        say(QStringLiteral("Cannot write %1").arg(options_.envFile));
        stop(1);
        return;
    }
    // Closing flushes the buffered text, so the address is on disk before the program starts and
    // can read it.
    env.close();
    say(QStringLiteral("API double at %1 - %2").arg(url, options_.signInHint));
    programStarted_ = true;
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.setInputChannelMode(QProcess::ForwardedInputChannel);
    program_.start(options_.program, options_.programArguments);
}

void DemoRun::stop(int code) {
    stopping_ = true;
    // Comes before the children are stopped: their finished signals would otherwise call stop()
    // again, with another exit code.
    QObject::disconnect(&api_, nullptr, this, nullptr);
    QObject::disconnect(&program_, nullptr, this, nullptr);
    stopProcess(program_);
    stopProcess(api_);
    QCoreApplication::exit(code);
}

void DemoRun::watchSignals() {
    if (pipe(gSignalPipe) != 0) {
        return;
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, onSignal);
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(gSignalPipe[0], &byte, 1);
        // Follows the shell's convention: SIGINT (2) gives 130, SIGTERM (15) gives 143.
        stop(128 + byte);
    });
}

}  // namespace tandrell::testkit
