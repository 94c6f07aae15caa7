#pragma once

// A real gateway for tests: a Janus process with a temporary configuration.
//
// Use, inside a test binary whose main called TestNetwork::enter() (link testing_janus_main for a
// ready main, or call it first in your own):
//
//     tandrell::testkit::JanusGateway gateway;          // options: session timeout, token auth...
//     gateway.start();                                  // throws with the log's tail on failure
//     client.connect(gateway.url(), gateway.token());   // ws://127.0.0.1:<port>, a fresh token
//     ...
//     gateway.admin({{"janus", "handle_info"}, ...});   // admin API; transaction and secret added
//     gateway.pause(); gateway.resume();                // the gateway stops / resumes answering
//     gateway.kill();                                   // a crash; stop() is the orderly end
//
// start() writes janus.jcfg, the WebSocket transport (client and admin ports on 127.0.0.1 only)
// and the audio-bridge, video-room and text-room plugins with string room ids into a temporary
// folder; ICE is bound to TestNetwork::kInterface. With token authentication on (the default) it
// registers token() for the three plugins through the admin API, so every client request must
// carry it. Nothing is logged that holds the token or the admin secret; both are registered with
// LogCapture, so a test binary with the NoSecretsInLogs environment checks that for the whole run.
//
// The process is stopped by its pid (SIGTERM, then SIGKILL after kStopTimeout) in stop() and in
// the destructor; the namespace goes away with the test process. Everything blocks on a local
// event loop, so it fits SetUp()/TearDown() and SetUpTestSuite().

#include "janus_config.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace tandrell::testkit {

struct JanusGatewayOptions {
    static constexpr std::chrono::milliseconds kStartTimeout{15000};
    static constexpr std::chrono::milliseconds kStopTimeout{10000};
    static constexpr std::chrono::milliseconds kAdminTimeout{10000};

    std::chrono::seconds sessionTimeout{60};
    bool tokenAuth = true;
    QString token;  // empty: a fresh random token
    quint16 port = 8188;
    quint16 adminPort = 7188;
    int debugLevel = 4;
    std::chrono::milliseconds startTimeout = kStartTimeout;
    std::chrono::milliseconds stopTimeout = kStopTimeout;
    std::chrono::milliseconds adminTimeout = kAdminTimeout;
};

class JanusGateway {
public:
    static constexpr const char* kAudioBridge = "janus.plugin.audiobridge";
    static constexpr const char* kVideoRoom = "janus.plugin.videoroom";
    static constexpr const char* kTextRoom = "janus.plugin.textroom";
    static constexpr std::chrono::milliseconds kReadyPollInterval{25};

    explicit JanusGateway(JanusGatewayOptions options = {});
    ~JanusGateway();
    JanusGateway(const JanusGateway&) = delete;
    JanusGateway& operator=(const JanusGateway&) = delete;

    // Starts the process and waits until its admin port answers (and the token is registered).
    void start();
    // Orderly stop by pid; waits for the exit. Safe to call twice.
    void stop();
    // SIGKILL: the gateway vanishes as in a crash; sockets are reset by the kernel.
    void kill();
    // SIGSTOP / SIGCONT: the gateway keeps its sockets but answers nothing meanwhile.
    void pause();
    void resume();

    bool running() const;
    qint64 pid() const;
    QUrl url() const;
    QUrl adminUrl() const;
    QString token() const;
    QString configFolder() const;
    QString logPath() const;
    static constexpr qsizetype kLogTailChars = 4000;
    // The end of the gateway's log (all of it for a negative length).
    QString logText(qsizetype tailChars = kLogTailChars) const;

    // One admin request; "transaction" and "admin_secret" are added. Gives the reply and throws
    // std::runtime_error on an error reply, a closed socket or after adminTimeout.
    nlohmann::ordered_json admin(nlohmann::ordered_json request) const;
    void addToken(const QString& token) const;

private:
    void waitUntilReady();
    void signalProcess(int signal) const;

    JanusGatewayOptions options_;
    QString adminSecret_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
};

}  // namespace tandrell::testkit
