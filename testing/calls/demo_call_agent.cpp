/*
 * Plays the calling side of a demo call as a set of flags moved on by three sources: channel
 * subscriptions, API requests and the agent peer's events. Where two conditions can come in either
 * order, both handlers check and the later one acts: gateway connection and client subscription
 * start the rooms, grant and text-room join send the pointer command. Rooms are made by a chain of
 * posted commands, and only its end places the call. One fresh id names both the call and its
 * rooms.
 */
#include "testing/calls/demo_call_agent.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <cmath>

namespace tandrell::testkit {
namespace {

using Json = AgentPeer::Json;

const QString kAgentName = QStringLiteral("Support Agent");

std::string freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace

DemoCallAgent::DemoCallAgent(ApiServer& server, int clientId, Gateway gateway, Say say)
    : server_(server),
      gateway_(std::move(gateway)),
      say_(std::move(say)),
      scenario_(server, clientId),
      agent_(std::make_unique<AgentPeer>(QStringLiteral("demo agent"))) {
    QObject::connect(agent_.get(), &AgentPeer::eventReceived, this, &DemoCallAgent::onAgentEvent);
    QObject::connect(&server_.realtime(), &RealtimeServer::clientSubscribed, this,
                     [this](const QString&, const QString& channel) { onSubscribed(channel); });
    // The path is captured by value because the signal's reference may be gone when the timer
    // fires.
    QObject::connect(&server_, &ApiServer::requestReceived, this, [this](const QString& path) {
        // Told before the double answers: look once the store has changed.
        QTimer::singleShot(0, this, [this, path] { onRequest(path); });
    });
    agent_->post("connect",
                 {{"url", gateway_.url.toString().toStdString()}, {"token", gateway_.token.toStdString()}},
                 [this](const Json& reply) {
                     if (!reply.value("ok", false)) {
                         say_(QStringLiteral("The agent cannot reach the gateway: ") +
                              QString::fromStdString(reply.value("error", std::string())));
                         return;
                     }
                     // The client may have subscribed before this reply; then onSubscribed() only
                     // left its flag and the call starts here. After a failed connect the flag
                     // stays false and no call is prepared.
                     connected_ = true;
                     if (clientWaiting_) {
                         prepareCall();
                     }
                 });
}

DemoCallAgent::~DemoCallAgent() = default;

std::string DemoCallAgent::centrePointerCommand() {
    const Json command{
        {"type", "veltrac"},      {"version", 1},
        {"id", freshId()},        {"timestamp", QDateTime::currentMSecsSinceEpoch()},
        {"action", "mouseWheel"}, {"params", {{"x", 0.5}, {"y", 0.5}, {"deltaX", 0}, {"deltaY", 0}}}};
    return command.dump();
}

void DemoCallAgent::onSubscribed(const QString& channel) {
    // The flag is tested first, so once the call is under way further subscriptions start nothing.
    // Until then the comparison itself has an effect: conversation() adds a conversation when the
    // client has none.
    if (clientWaiting_ || channel != RealtimeLink::channelOf(scenario_.conversation())) {
        return;
    }
    clientWaiting_ = true;
    if (connected_) {
        prepareCall();
    }
}

void DemoCallAgent::prepareCall() {
    // Made before the rooms because it serves as their name too; placeCall() later hands the same
    // id to the server.
    callId_ = QString::fromStdString(freshId());
    // Id128 prints 32 hex digits without dashes; the first 12 after "pin-" make a pin of 16
    // characters.
    pin_ = "pin-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
    const std::string room = callId_.toStdString();
    // Captures the local room name by reference, so it must be used up while the list is being
    // built and not kept for a later reply.
    const auto create = [&](const char* plugin, Json options) {
        return Step{"create_room", {{"plugin", plugin}, {"room", room}, {"pin", pin_}, {"options", options}}};
    };
    // The order matters: a room has to exist before the agent joins it, and the call goes out only
    // after all five commands succeed, so the client is not called into rooms that are not there.
    run({create("audiobridge", {{"audiolevel_event", true}, {"sampling_rate", 48000}}),
         create("videoroom", Json::object()),
         create("textroom", Json::object()),
         {"join_audio",
          {{"room", room}, {"pin", pin_}, {"display", kAgentName.toStdString()}, {"frequency", kToneHz}}},
         {"join_text",
          {{"room", room}, {"pin", pin_}, {"username", kUsername}, {"display", kAgentName.toStdString()}}}},
        [this] { placeCall(); });
}

void DemoCallAgent::placeCall() {
    PlacedCall call;
    call.callId = callId_;
    call.callerName = kAgentName;
    call.pin = QString::fromStdString(pin_);
    call.token = gateway_.token;
    call.endpoint = gateway_.url.toString();
    scenario_.place(call);
    // Opens onRequest(), which ignores everything before this point.
    placed_ = true;
    say_(QStringLiteral("The agent is calling you (a %1 Hz tone)").arg(kToneHz));
    QTimer::singleShot(kUnansweredHangUp, this, &DemoCallAgent::hangUpIfUnanswered);
}

void DemoCallAgent::hangUpIfUnanswered() {
    // Asks the server's record rather than answered_, so a call that was accepted, hung up or has
    // otherwise stopped ringing is left alone when the timer fires.
    if (status() == QStringLiteral("Ringing")) {
        ended_ = true;
        scenario_.hangUp(callId_);
        say_(QStringLiteral("Nobody answered: the agent hung up"));
    }
}

void DemoCallAgent::onRequest(const QString& path) {
    if (!placed_) {
        return;
    }
    // The request alone does not prove the accept took effect, so the stored status must agree.
    // answered_ keeps a repeated accept from starting the sequence again.
    if (path == QStringLiteral("/acceptCall") && !answered_ && status() == QStringLiteral("Accepted")) {
        onAnswered();
    } else if (path == QStringLiteral("/remoteControlAccessGranted")) {
        // If the client is not in the text room yet, the grant stays pending and its text_join
        // event sends the command.
        granted_ = true;
        say_(QStringLiteral("You gave the agent control"));
        sendCommandWhenReady();
    } else if (path == QStringLiteral("/rejectRemoteControl")) {
        const QString reason = lastReport(path);
        say_(QStringLiteral("You refused remote control") +
             (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    } else if (path == QStringLiteral("/remoteControlEnded")) {
        // Also drops a grant still waiting for the text room, so a late join sends no command.
        granted_ = false;
        say_(QStringLiteral("Remote control ended (%1)").arg(lastReport(path)));
    } else if (path == QStringLiteral("/endCall")) {
        // Keeps watchScreen() from subscribing again once the call is over.
        ended_ = true;
        say_(QStringLiteral("You hung up"));
    }
}

void DemoCallAgent::onAnswered() {
    answered_ = true;
    say_(QStringLiteral("You answered"));
    watchScreen();
}

void DemoCallAgent::watchScreen() {
    if (watchingScreen_ || ended_) {
        return;
    }
    // Set before the reply comes, so a second call in the meantime does not subscribe twice; a
    // refused subscription clears it again.
    watchingScreen_ = true;
    agent_->post("subscribe_screen",
                 {{"room", callId_.toStdString()}, {"pin", pin_}, {"timeout", double(kScreenWait.count())}},
                 [this](const Json& reply) { watchingScreen_ = reply.value("ok", false); });
}

void DemoCallAgent::onAgentEvent(const Json& event) {
    const std::string name = event.value("event", std::string());
    // A report without a level counts as -200 dB, that is silence. The comparison is strict: -35
    // dB is heard, exactly -40 dB is not. heard_ limits the request for remote control to one per
    // call.
    if (name == "audio_report" && answered_ && !heard_ && event.value("rms_db", -200.0) > kAudibleDb) {
        heard_ = true;
        say_(QStringLiteral("The agent hears you: %1 Hz at %2 dB")
                 .arg(std::lround(event.value("frequency_hz", 0.0)))
                 .arg(std::lround(event.value("rms_db", 0.0))));
        server_.calls().publishStatus(callId_, QStringLiteral("requestRemoteControl"),
                                      Json{{"agentName", kAgentName.toStdString()}});
        say_(QStringLiteral("The agent asks for remote control"));
    } else if (name == "video_first_frame") {
        say_(QStringLiteral("The agent sees your screen: %1x%2")
                 .arg(event.value("width", 0))
                 .arg(event.value("height", 0)));
    } else if (name == "video_unpublished" && watchingScreen_) {
        // The gateway tells both the unpublishing and the leaving: one new watch for the next share.
        watchingScreen_ = false;
        say_(QStringLiteral("Your screen is no longer shared"));
        // The new watch waits for the reply to stop_screen, whether that reports success or not.
        // Clearing the flag above is what lets watchScreen() pass its own guard.
        agent_->post("stop_screen", Json::object(), [this](const Json&) { watchScreen(); });
    } else if (name == "text_join" && event.value("username", std::string()).rfind("app_", 0) == 0) {
        // rfind with position 0 is a prefix test: "app_7" matches, while the agent's own "agent_1"
        // does not, so its own join is not taken for the client's.
        clientInTextRoom_ = true;
        sendCommandWhenReady();
    } else if (name == "text_leave" && event.value("username", std::string()).rfind("app_", 0) == 0) {
        clientInTextRoom_ = false;
    } else if (name == "error") {
        say_(QStringLiteral("The agent's %1 failed: %2")
                 .arg(QString::fromStdString(event.value("role", std::string())),
                      QString::fromStdString(event.value("error", std::string()))));
    }
}

void DemoCallAgent::sendCommandWhenReady() {
    // Called on the grant and on the join. With the grant first, this returns until the join
    // arrives, and the other way round.
    if (!granted_ || !clientInTextRoom_) {
        return;
    }
    granted_ = false;  // once per grant
    agent_->post("send_text", {{"text", centrePointerCommand()}}, [this](const Json& reply) {
        say_(reply.value("ok", false)
                 ? QStringLiteral("The agent moved your pointer to the centre of the screen")
                 : QStringLiteral("The agent's command did not reach the room: ") +
                       QString::fromStdString(reply.value("error", std::string())));
    });
}

void DemoCallAgent::run(std::vector<Step> steps, std::function<void()> done) {
    if (steps.empty()) {
        done();
        return;
    }
    Step step = std::move(steps.front());
    steps.erase(steps.begin());
    // Copied out because the reply handler needs the name for its message after this function's
    // step is gone.
    const std::string command = step.command;
    // Each reply handler owns the remaining steps and `done`, and moves them into the next run(),
    // which is why the lambda is mutable. Five steps give five replies, and the last one calls
    // run() with an empty list, which calls `done`. A failed reply returns without passing them
    // on, so `done` is not called.
    agent_->post(
        command, std::move(step.arguments),
        [this, command, steps = std::move(steps), done = std::move(done)](const Json& reply) mutable {
            if (!reply.value("ok", false)) {
                say_(QStringLiteral("The agent could not %1: %2")
                         .arg(QString::fromStdString(command),
                              QString::fromStdString(reply.value("error", std::string()))));
                return;
            }
            run(std::move(steps), std::move(done));
        });
}

QString DemoCallAgent::status() {
    return scenario_.serverStatus(callId_);
}

QString DemoCallAgent::lastReport(const QString& path) {
    const CallRecord* record = server_.store().call(callId_);
    if (record == nullptr) {
        return {};
    }
    // Searched from the newest, so when a path was reported twice the later text is given. No
    // match gives a null string, which the refusal message leaves out.
    for (auto it = record->reports.rbegin(); it != record->reports.rend(); ++it) {
        if (it->first == path) {
            return it->second;
        }
    }
    return {};
}

}  // namespace tandrell::testkit
