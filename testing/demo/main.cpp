// tandrell_demo: what scripts/run starts around the program. A private session bus with an unlocked keyring
// when none answers, a private sound server when none answers, the API double with its demo account and, with
// --demo-call, the agent's call with real media: the gateway, the agent and the program in one private
// network (where the machine allows it; else one line says why and no call is placed).
//
//     tandrell_demo --account EMAIL:PASSWORD --env-file PATH [--verbose] [--demo-call] -- PROGRAM [ARGS...]
#include "testing/demo/call_network_check.h"
#include "testing/demo/demo_run.h"
#include "testing/janus/janus_gateway.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/private_sound_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace tandrell::testkit;

constexpr int kSoundCheckTimeoutMs = 5000;

struct Arguments {
    QString account;
    QString envFile;
    bool verbose = false;
    bool demoCall = false;
    QString program;
    QStringList programArguments;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments parsed;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            parsed.verbose = true;
        } else if (option == "--demo-call") {
            parsed.demoCall = true;
        } else if ((option == "--account" || option == "--env-file") && i + 1 < argc) {
            (option == "--account" ? parsed.account : parsed.envFile) = QString::fromLocal8Bit(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    if (i + 1 >= argc || parsed.account.isEmpty() || parsed.envFile.isEmpty()) {
        return std::nullopt;
    }
    parsed.program = QString::fromLocal8Bit(argv[i + 1]);
    for (int k = i + 2; k < argc; ++k) {
        parsed.programArguments << QString::fromLocal8Bit(argv[k]);
    }
    return parsed;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool soundServerAnswers() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(kSoundCheckTimeoutMs) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

// Only the address the environment names: without one, libdbus would autolaunch a bus on the display.
bool sessionBusAnswers() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        return false;
    }
    const QString name = QStringLiteral("tandrell-demo-bus-check");
    const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
    QDBusConnection::disconnectFromBus(name);
    return connected;
}

// The desktop's session bus when one answers, else one of this run's own with an unlocked keyring, so that
// the secure store's first use asks for no keyring password. The program keeps the user's folders.
std::unique_ptr<PrivateSessionBus> sessionBusForTheRun() {
    if (sessionBusAnswers()) {
        say("Session bus: the desktop's");
        return nullptr;
    }
    auto own = std::make_unique<PrivateSessionBus>(PrivateSessionBus::Mode::keyring,
                                                   PrivateSessionBus::Folders::kept);
    if (own->failure().isEmpty()) {
        say("Session bus: none answered, so this run has its own with an unlocked keyring (what the program "
            "keeps there lasts for this run; your HOME and XDG folders are used as they are)");
        return own;
    }
    say("Session bus: none answered and this run's own did not start (" + own->failure().toStdString() +
        "): D-Bus may start one on the display, with a keyring prompt");
    return nullptr;
}

// The desktop's sound server when one answers, else one of this run's own.
std::unique_ptr<PrivateSoundServer> soundForTheRun() {
    if (soundServerAnswers()) {
        say("Sound: the desktop's sound server");
        return nullptr;
    }
    // The run stands in for a desktop with a built-in microphone, which hears at once when a call starts.
    auto own = std::make_unique<PrivateSoundServer>(PrivateSoundServer::MicrophoneOpening::Prompt);
    if (own->available()) {
        say("Sound: no sound server answered, so this run has its own (output to a null sink, the microphone "
            "plays a 440 Hz tone)");
    } else {
        say("Sound: none (" + own->failure().toStdString() + "): calls and voice notes are silent");
    }
    return own;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fprintf(
            stderr,
            "usage: %s --account EMAIL:PASSWORD --env-file PATH [--verbose] [--demo-call] -- PROGRAM "
            "[ARGS...]\n",
            argv[0]);
        return 2;
    }
    // The network first: only threads started after it share it.
    std::optional<std::string> noCall;
    if (arguments->demoCall) {
        noCall = callNetworkUnavailable();
        if (!noCall) {
            noCall = enterCallNetwork();
        }
    }
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    // The bus first: everything started after it inherits its address.
    const std::unique_ptr<PrivateSessionBus> bus = sessionBusForTheRun();
    const std::unique_ptr<PrivateSoundServer> sound = soundForTheRun();

    std::unique_ptr<JanusGateway> gateway;
    if (arguments->demoCall && !noCall) {
        try {
            gateway = std::make_unique<JanusGateway>();
            gateway->start();
        } catch (const std::exception& error) {
            noCall = "the gateway did not start: " + firstLine(error.what());
            gateway.reset();
        }
    }
    if (noCall) {
        say("No call: " + *noCall + ".");
    } else if (gateway) {
        say("Call: once you are signed in the agent calls you; the gateway, the agent and the program share "
            "a "
            "private network");
    }

    DemoRunOptions options;
    options.apiServer =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tandrell_api_server"));
    options.apiArguments = {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--account"),
                            arguments->account, QStringLiteral("--demo-content")};
    options.apiEnvironment = QProcessEnvironment::systemEnvironment();
    if (arguments->verbose) {
        options.apiArguments << QStringLiteral("--verbose");
    }
    // A large account to walk: that many more conversations, the newest with a 10,000-message thread.
    const QString bulk = qEnvironmentVariable("TANDRELL_DEMO_BULK");
    if (!bulk.isEmpty()) {
        options.apiArguments << QStringLiteral("--bulk") << bulk;
    }
    if (gateway) {
        options.apiArguments << QStringLiteral("--demo-call") << gateway->url().toString();
        options.apiEnvironment.insert(QStringLiteral("TANDRELL_DEMO_GATEWAY_TOKEN"), gateway->token());
    }
    const QString email = arguments->account.section(QLatin1Char(':'), 0, 0);
    const QString password = arguments->account.section(QLatin1Char(':'), 1);
    options.signInHint = QStringLiteral("sign in as %1 / %2").arg(email, password);
    options.envFile = arguments->envFile;
    options.verbose = arguments->verbose;
    options.program = arguments->program;
    options.programArguments = arguments->programArguments;
    DemoRun run(std::move(options));
    return run.exec();
}
