/*
 * Runs a Python helper as a child process and turns its line-by-line JSON output into replies and
 * events that a test can wait for. Each posted command goes out as one line with a fresh id.
 * readLines() uses that id to pass an answer to a handler or store it in replies_, queues
 * everything else in events_, and then emits linesArrived. waitUntil() wakes on that signal and
 * rechecks its condition, so data is stored first and picked up afterwards. This state has no
 * locks, so calls belong on the object's own thread.
 */
#include "agent_peer.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

namespace tandrell::testkit {
namespace {

Q_LOGGING_CATEGORY(lcAgent, "tandrell.testing.agent")

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

AgentPeer::AgentPeer(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, &AgentPeer::readLines);
    QObject::connect(&process_, &QProcess::readyReadStandardError, this, &AgentPeer::readErrors);
    // Process exit counts as an arrival too: it wakes a pending waitUntil(), which then sees
    // NotRunning and throws at once instead of sleeping until its deadline.
    QObject::connect(&process_, &QProcess::finished, this, &AgentPeer::linesArrived);
    process_.start(kPython, {QStringLiteral(TANDRELL_AGENT_DIR "/agent.py")});
    if (!process_.waitForStarted())
        throw AgentError("cannot start the agent: " + process_.errorString().toStdString());
    // If this throws, the destructor body does not run; the QProcess member's own destructor then
    // ends the child.
    waitForEvent("ready", {}, kReplyTimeout);
}

AgentPeer::~AgentPeer() {
    stop();
}

int AgentPeer::post(const std::string& command, Json arguments) {
    const int id = nextId_++;
    Json line{{"id", id}, {"cmd", command}};
    // Arguments sit beside the id and command in one flat object, such as
    // {"id":3,"cmd":"send_text","text":"hi"}, so no argument may be called "id" or "cmd".
    for (auto& [key, value] : arguments.items()) line[key] = value;
    process_.write(QByteArray::fromStdString(line.dump() + "\n"));
    return id;
}

void AgentPeer::post(const std::string& command, Json arguments, ReplyHandler done) {
    // An id with a handler never reaches replies_, so calling reply() on it would only time out.
    handlers_[post(command, std::move(arguments))] = std::move(done);
}

AgentPeer::Json AgentPeer::reply(int id, std::chrono::milliseconds timeout) {
    waitUntil([&] { return replies_.count(id) > 0; }, timeout, "the reply to command " + std::to_string(id));
    Json answer = std::move(replies_[id]);
    // A reply can be fetched once; a second reply() for the same id waits until its timeout.
    replies_.erase(id);
    if (!answer.value("ok", false))
        throw AgentError(name_.toStdString() + ": " + answer.value("error", std::string("failed")));
    return answer.value("result", Json::object());
}

AgentPeer::Json AgentPeer::call(const std::string& command, Json arguments,
                                std::chrono::milliseconds timeout) {
    return reply(post(command, std::move(arguments)), timeout);
}

AgentPeer::Json AgentPeer::waitForEvent(const std::string& name, const EventFilter& filter,
                                        std::chrono::milliseconds timeout) {
    Json found;
    // The condition also does the work: the first match is moved out and erased. Events that do
    // not match stay queued in order for later waits, and events that came before this call count
    // as well.
    auto take = [&] {
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if ((*it)["event"] == name && (!filter || filter(*it))) {
                found = std::move(*it);
                events_.erase(it);
                return true;
            }
        }
        return false;
    };
    waitUntil(take, timeout, "the event " + name);
    return found;
}

void AgentPeer::dropEvents(const std::string& name) {
    std::erase_if(events_, [&](const Json& event) { return name.empty() || event["event"] == name; });
}

AgentPeer::Json AgentPeer::connect(const QUrl& gateway, const QString& token) {
    return call("connect", {{"url", gateway.toString().toStdString()}, {"token", token.toStdString()}});
}

AgentPeer::Json AgentPeer::createRoom(const std::string& plugin, const std::string& room,
                                      const std::string& pin, Json options) {
    return call("create_room", {{"plugin", plugin}, {"room", room}, {"pin", pin}, {"options", options}});
}

AgentPeer::Json AgentPeer::joinAudioRoom(const std::string& room, const std::string& pin,
                                         const std::string& display, double frequencyHz) {
    return call("join_audio",
                {{"room", room}, {"pin", pin}, {"display", display}, {"frequency", frequencyHz}});
}

AgentPeer::Json AgentPeer::joinTextRoom(const std::string& room, const std::string& pin,
                                        const std::string& username, const std::string& display) {
    return call("join_text", {{"room", room}, {"pin", pin}, {"username", username}, {"display", display}});
}

void AgentPeer::sendText(const std::string& text) {
    call("send_text", {{"text", text}});
}

void AgentPeer::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // This line has no id because nobody waits for an answer; the process ending is the answer.
    process_.write("{\"cmd\": \"quit\"}\n");
    process_.closeWriteChannel();
    // Waits up to 10 s for a voluntary exit, then kills the process and allows another 10 s.
    if (!process_.waitForFinished(static_cast<int>(kStopTimeout.count()))) {
        process_.kill();
        process_.waitForFinished(static_cast<int>(kStopTimeout.count()));
    }
    readErrors();
}

void AgentPeer::readLines() {
    stdoutBuffer_ += process_.readAllStandardOutput();
    qsizetype end;
    // A read may end in the middle of a line. The unfinished tail stays in the buffer until a
    // later read brings its newline.
    while ((end = stdoutBuffer_.indexOf('\n')) >= 0) {
        const QByteArray line = stdoutBuffer_.left(end);
        stdoutBuffer_.remove(0, end + 1);
        // With exceptions off, bad JSON gives a discarded value, which is not an object, so one
        // check covers both broken and non-object lines.
        auto message = Json::parse(line.toStdString(), nullptr, false);
        if (!message.is_object()) {
            qCWarning(lcAgent) << name_ << "unreadable line:" << line;
            continue;
        }
        // Replies carry "ok"; everything else is an event (whose own "id" may be anything).
        if (message.contains("ok") && message["id"].is_number_integer()) {
            const int id = message["id"].get<int>();
            // extract() takes the handler out of the map before it runs, so it runs once and may
            // itself post commands with new handlers.
            if (auto handler = handlers_.extract(id)) {
                handler.mapped()(message);
            } else {
                replies_[id] = std::move(message);
            }
        } else {
            if (message.value("event", "") == "error")
                qCWarning(lcAgent).noquote() << name_ << "reports" << QString::fromStdString(message.dump());
            events_.push_back(message);
            // Slots get a reference into events_, so a slot that consumes or drops events must
            // copy what it needs first.
            Q_EMIT eventReceived(events_.back());
        }
    }
    Q_EMIT linesArrived();
}

void AgentPeer::readErrors() {
    stderrBuffer_ += process_.readAllStandardError();
    qsizetype end;
    while ((end = stderrBuffer_.indexOf('\n')) >= 0) {
        qCDebug(lcAgent).noquote() << name_ << stderrBuffer_.left(end);
        stderrBuffer_.remove(0, end + 1);
    }
}

void AgentPeer::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                          const std::string& what) {
    QTimer deadline;
    deadline.setSingleShot(true);
    // One timer covers the whole wait; lines that arrive do not extend it.
    deadline.start(timeout);
    // The condition is tested before process state and deadline, so an answer already stored is
    // still delivered after the agent has exited.
    while (!done()) {
        if (process_.state() == QProcess::NotRunning)
            throw AgentError(name_.toStdString() + " exited while waiting for " + what);
        if (!deadline.isActive())
            throw AgentError(name_.toStdString() + ": timed out waiting for " + what);
        QEventLoop loop;
        QObject::connect(this, &AgentPeer::linesArrived, &loop, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace tandrell::testkit
