/*
 * Runs one janus child process from a temporary folder and drives it through signals and its admin
 * WebSocket. start() turns the options into a configuration, launches the process, pings the admin
 * port until it answers and then registers the token. Each admin() call opens its own socket and
 * blocks in a local event loop, so timers and process events of the calling thread are still
 * handled meanwhile. Signals go through signalProcess(), which does nothing unless the process
 * runs.
 */
#include "janus_gateway.h"

#include "log_capture.h"
#include "test_network.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>

namespace tandrell::testkit {
namespace {

QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

JanusGateway::JanusGateway(JanusGatewayOptions options)
    : options_(std::move(options)), adminSecret_(newUuid()) {
    // Token and secret are settled here and not in start(), so they stay the same when the gateway
    // is stopped and started again.
    if (options_.token.isEmpty())
        options_.token = "test-" + newUuid();
    LogCapture::watchSecret(options_.token);
    LogCapture::watchSecret(adminSecret_);
    if (!folder_.isValid())
        throw std::runtime_error("cannot create a temporary folder for the gateway");
}

JanusGateway::~JanusGateway() {
    stop();
}

void JanusGateway::start() {
    if (running())
        return;
    JanusConfig config;
    config.port = options_.port;
    config.adminPort = options_.adminPort;
    config.tokenAuth = options_.tokenAuth;
    config.sessionTimeout = options_.sessionTimeout;
    config.adminSecret = adminSecret_;
    config.iceInterface = TestNetwork::kInterface;
    config.debugLevel = options_.debugLevel;
    config.writeTo(folder_.path());

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // With merged channels stderr lands in this file too. Append keeps the output of an earlier
    // run, so after a restart logText() can show both.
    process_->setStandardOutputFile(logPath(), QIODevice::Append);
    process_->start("janus", {"-C", configFolder() + "/janus.jcfg", "-F", configFolder(), "-o"});
    if (!process_->waitForStarted())
        throw std::runtime_error("cannot start janus: " + process_->errorString().toStdString());
    // The token goes in through the admin API, so the port has to answer first.
    waitUntilReady();
    if (options_.tokenAuth)
        addToken(options_.token);
}

void JanusGateway::waitUntilReady() {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(options_.startTimeout);
    QString lastError;
    // The timer turns inactive only when its event is handled, which happens in the loops inside
    // admin() and the pause below. An attempt already under way can overrun startTimeout by up to
    // adminTimeout.
    while (deadline.isActive()) {
        if (!running())
            throw std::runtime_error("janus exited during start:\n" + logText().toStdString());
        // Until the port is open each ping throws; the last reason is kept for the final message.
        try {
            admin({{"janus", "ping"}});
            return;
        } catch (const std::exception& error) {
            lastError = QString::fromUtf8(error.what());
        }
        // A nested loop and not a sleep, so that QProcess can notice an exit and the deadline can
        // fire.
        QEventLoop pause;
        QTimer::singleShot(kReadyPollInterval, &pause, &QEventLoop::quit);
        pause.exec();
    }
    throw std::runtime_error("janus did not answer on its admin port (" + lastError.toStdString() + "):\n" +
                             logText().toStdString());
}

void JanusGateway::stop() {
    if (!process_)
        return;
    if (running()) {
        signalProcess(SIGTERM);
        signalProcess(SIGCONT);  // a paused gateway must see the TERM
        if (!process_->waitForFinished(static_cast<int>(options_.stopTimeout.count()))) {
            // SIGKILL also ends a process that is stopped. The second wait collects the child, so
            // its pid does not linger as a zombie.
            signalProcess(SIGKILL);
            process_->waitForFinished(static_cast<int>(options_.stopTimeout.count()));
        }
    }
    process_.reset();
}

void JanusGateway::kill() {
    if (!running())
        return;
    // Unlike stop(), this keeps process_; once the wait has seen the exit, running() is false and
    // start() may replace the object.
    signalProcess(SIGKILL);
    process_->waitForFinished(static_cast<int>(options_.stopTimeout.count()));
}

namespace {

// The state letter of one thread ('T' once a stop signal has taken effect on it).
char threadState(const QString& statPath) {
    QFile stat(statPath);
    // A thread may end between the listing and this read. It counts as not stopped, so the caller
    // lists the threads again.
    if (!stat.open(QIODevice::ReadOnly)) {
        return '?';
    }
    const QByteArray line = stat.readAll();
    // In "42 (a) b) T 1" the last ')' is at index 8 and the state at 10; the first ')' would give
    // 'b' instead.
    const int end = line.lastIndexOf(')');  // the command name may hold spaces and parentheses
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : '?';
}

// True when every thread of the process has stopped.
bool allThreadsStopped(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        if (threadState(tasks.filePath(id + QStringLiteral("/stat"))) != 'T') {
            return false;
        }
    }
    // An empty list means that the process could not be inspected, which must not pass for
    // stopped.
    return !ids.isEmpty();
}

}  // namespace

void JanusGateway::pause() {
    signalProcess(SIGSTOP);
    // kill() returns before the stop takes effect; a request sent in that window would still be answered.
    const auto deadline = std::chrono::steady_clock::now() + options_.stopTimeout;
    // Ends once every thread shows 'T', or after stopTimeout at the latest.
    while (running() && !allThreadsStopped(pid()) && std::chrono::steady_clock::now() < deadline) {
        QThread::yieldCurrentThread();
    }
}

void JanusGateway::resume() {
    signalProcess(SIGCONT);
}

void JanusGateway::signalProcess(int signal) const {
    // Without a process the pid is 0, and kill() with 0 would signal the whole process group of
    // the test.
    if (running())
        ::kill(static_cast<pid_t>(process_->processId()), signal);
}

bool JanusGateway::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 JanusGateway::pid() const {
    return running() ? process_->processId() : 0;
}

QUrl JanusGateway::url() const {
    return QUrl(QString("ws://127.0.0.1:%1").arg(options_.port));
}

QUrl JanusGateway::adminUrl() const {
    return QUrl(QString("ws://127.0.0.1:%1").arg(options_.adminPort));
}

QString JanusGateway::token() const {
    // Empty when authentication is off, whatever token the options hold.
    return options_.tokenAuth ? options_.token : QString();
}

QString JanusGateway::configFolder() const {
    return folder_.path();
}

QString JanusGateway::logPath() const {
    return folder_.filePath("janus.log");
}

QString JanusGateway::logText(qsizetype tailChars) const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    return tailChars < 0 ? text : text.right(tailChars);
}

nlohmann::ordered_json JanusGateway::admin(nlohmann::ordered_json request) const {
    const std::string transaction = newUuid().toStdString();
    request["transaction"] = transaction;
    request["admin_secret"] = adminSecret_.toStdString();
    const QString text = QString::fromStdString(request.dump());

    QWebSocket socket;
    QEventLoop loop;
    std::optional<nlohmann::ordered_json> reply;
    QString failure;
    // Keeps the first reason only: a socket error may be followed by a disconnect, whose general
    // text would hide it.
    auto fail = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        loop.quit();
    };
    QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(text); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& message) {
        // Parsing without exceptions, since one must not pass through a Qt signal. Bad JSON gives
        // a value that is no object and is skipped, as are messages of other transactions.
        auto parsed = nlohmann::ordered_json::parse(message.toStdString(), nullptr, false);
        if (parsed.is_object() && parsed.value("transaction", "") == transaction) {
            reply = std::move(parsed);
            loop.quit();
        }
    });
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&] { fail(socket.errorString()); });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { fail("admin socket closed"); });
    // The loop is the context object, so the timer cannot call into these locals after the
    // function has returned.
    QTimer::singleShot(options_.adminTimeout, &loop, [&] { fail("admin request timed out"); });

    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({"janus-admin-protocol"});
    socket.open(QNetworkRequest(adminUrl()), handshake);
    // A failure raised inside open() has already called quit(), which has no effect on a loop that
    // is not running yet; entering it would only wait for the timeout.
    if (!reply && failure.isEmpty())
        loop.exec();
    // Closes the socket while the captured locals still exist, as it is declared before them and
    // destroyed after them. This can emit disconnected and set failure after a good reply, so the
    // next check looks at reply.
    socket.abort();
    if (!reply)
        throw std::runtime_error("gateway admin request failed: " + failure.toStdString());
    if (reply->value("janus", "") == "error")
        throw std::runtime_error("gateway admin error: " + (*reply)["error"].dump());
    return *reply;
}

void JanusGateway::addToken(const QString& token) const {
    admin({{"janus", "add_token"},
           {"token", token.toStdString()},
           {"plugins", {kAudioBridge, kVideoRoom, kTextRoom}}});
}

}  // namespace tandrell::testkit
