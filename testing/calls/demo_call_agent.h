#pragma once

// The agent of the demo call, with real media on a gateway: once the client listens on its conversation the
// agent makes the call's three rooms, joins the audio room with a tone and the text room, and places the
// call with the gateway's address, token and the rooms' pin. Once the client answers and is heard, the agent
// asks for remote control on the call's channel; once the client grants it and has joined the text room, the
// agent moves the client's pointer to the centre of the screen (a wheel turn of zero at 0.5, 0.5). It
// watches the shared screen too. A call nobody answers is hung up after kUnansweredHangUp.
//
// Every step is told to `say` as one line; no line holds the pin or the gateway token. Everything runs on
// the double's event loop: the agent's commands are posted, never waited for.

#include "testing/agent/agent_peer.h"
#include "testing/api_server/api_server.h"
#include "testing/calls/call_scenario.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandrell::testkit {

class DemoCallAgent : public QObject {
    Q_OBJECT
public:
    struct Gateway {
        QUrl url;
        QString token;
    };
    using Say = std::function<void(const QString&)>;

    static constexpr std::chrono::milliseconds kUnansweredHangUp{30000};
    static constexpr double kToneHz = 880;
    // Heard: louder than this, in dB of full scale.
    static constexpr double kAudibleDb = -40;
    // How long the agent waits for the client to publish a screen.
    static constexpr std::chrono::seconds kScreenWait{3600};
    static constexpr const char* kUsername = "agent_1";

    // Starts the agent's process and its gateway session; the call comes with the client's subscription.
    DemoCallAgent(ApiServer& server, int clientId, Gateway gateway, Say say);
    ~DemoCallAgent() override;

    // The text-room command that puts the pointer at the centre of the primary screen without scrolling.
    static std::string centrePointerCommand();

private:
    struct Step {
        std::string command;
        AgentPeer::Json arguments;
    };

    void onSubscribed(const QString& channel);
    void prepareCall();
    void placeCall();
    void onRequest(const QString& path);
    void onAnswered();
    void onAgentEvent(const AgentPeer::Json& event);
    void watchScreen();
    void sendCommandWhenReady();
    void hangUpIfUnanswered();
    // Runs the commands one after another, then `done`; the first failure is told and ends the run.
    void run(std::vector<Step> steps, std::function<void()> done);
    QString status();
    QString lastReport(const QString& path);

    ApiServer& server_;
    Gateway gateway_;
    Say say_;
    CallScenario scenario_;
    std::unique_ptr<AgentPeer> agent_;
    QString callId_;
    std::string pin_;
    bool connected_ = false;
    bool clientWaiting_ = false;
    bool placed_ = false;
    bool answered_ = false;
    bool heard_ = false;
    bool granted_ = false;
    bool clientInTextRoom_ = false;
    bool watchingScreen_ = false;
    bool ended_ = false;
};

}  // namespace tandrell::testkit
