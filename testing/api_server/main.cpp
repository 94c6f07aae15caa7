// tandrell_api_server: the HTTP API double as a program, for the demo and for child-process tests.
// Prints "listening <base URL>" once it accepts connections. Reads agent controls from standard input, one
// JSON object a line: {"op": "agentMessage" | "agentEdit" | "agentDelete" | "agentRead" | "agentTyping" |
// "callEvent", "placeCall", "hangUp", "revokeSession", ...}; see agentControl below. --demo-call <gateway
// URL> plays an agent who calls the first account with real media on that gateway once it listens on its
// conversation (the gateway's token in TANDRELL_DEMO_GATEWAY_TOKEN); its steps are printed as lines starting
// "agent: ".
// --demo-content gives every account demo conversations and lets an agent answer what the client sends.
// --bulk 1000 [--bulk-thread 10000] gives each seeded account 1,000 more conversations, the newest with a
// 10,000-message thread.
// "/getLocales" serves Arabic and German tables, so that a change of language shows. Conversations are paged
// newest last message first, as the server does.
#include "api_server.h"
#include "demo_content.h"
#include "demo_locales.h"
#include "testing/calls/demo_call_agent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

using tandrell::testkit::Json;
using tandrell::testkit::RealtimeLink;

// One control line; answers "ok" or "error <why>" on standard output.
void agentControl(tandrell::testkit::ApiServer& server, const std::string& line) {
    RealtimeLink& link = server.realtimeLink();
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object()) {
        std::printf("error not a JSON object\n");
        return;
    }
    const std::string op = request.value("op", std::string());
    const int conversation = request.value("conversationId", 0);
    const int agent = request.value("agentId", 900);
    const int message = request.value("messageId", 0);
    if (op == "agentMessage") {
        link.postAgentMessage(conversation, agent,
                              QString::fromStdString(request.value("content", std::string())));
    } else if (op == "agentEdit") {
        link.agentEdits(message, QString::fromStdString(request.value("content", std::string())));
    } else if (op == "agentDelete") {
        link.agentDeletes(message);
    } else if (op == "agentRead") {
        link.agentReads(conversation, agent);
    } else if (op == "agentTyping") {
        link.agentTypes(conversation, agent, request.value("isTyping", true));
    } else if (op == "placeCall") {
        tandrell::testkit::PlacedCall call;
        call.conversationId = conversation;
        const QString callId = server.calls().place(request.value("clientId", 1), call);
        std::printf("call %s\n", qPrintable(callId));
    } else if (op == "hangUp") {
        server.calls().hangUp(QString::fromStdString(request.value("callId", std::string())));
    } else if (op == "revokeSession") {
        link.revokeSession(request.value("clientId", 1));
    } else if (op == "callEvent") {
        link.callEvent(conversation, QString::fromStdString(request.value("event", std::string())),
                       request.value("eventData", Json::object()));
    } else {
        std::printf("error unknown op\n");
        return;
    }
    std::printf("ok\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption accountOption(QStringLiteral("account"),
                                     QStringLiteral("Seed account as email:password (repeatable)."),
                                     QStringLiteral("email:password"));
    QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                     QStringLiteral("Print one line per request."));
    QCommandLineOption demoCallOption(
        QStringLiteral("demo-call"),
        QStringLiteral("Call the first account after sign-in, with real media on this gateway."),
        QStringLiteral("gateway URL"));
    QCommandLineOption demoContentOption(
        QStringLiteral("demo-content"),
        QStringLiteral("Give every account demo conversations; an agent answers each message sent."));
    QCommandLineOption bulkOption(
        QStringLiteral("bulk"),
        QStringLiteral("Give every seeded account this many more conversations, the newest holding a long "
                       "thread (see --bulk-thread)."),
        QStringLiteral("conversations"), QStringLiteral("0"));
    QCommandLineOption bulkThreadOption(QStringLiteral("bulk-thread"),
                                        QStringLiteral("The messages of the --bulk thread."),
                                        QStringLiteral("messages"), QStringLiteral("10000"));
    parser.addOptions({portOption, accountOption, verboseOption, demoCallOption, demoContentOption,
                       bulkOption, bulkThreadOption});
    parser.process(app);

    tandrell::testkit::ApiServer server;
    server.store().localeTables = tandrell::testkit::demoLocaleTables();
    server.store().conversationsNewestFirst = true;
    for (const QString& seed : parser.values(accountOption)) {
        const qsizetype colon = seed.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "bad --account value, expected email:password\n");
            return 2;
        }
        server.store().addAccount(seed.left(colon), seed.mid(colon + 1), seed.left(colon).section('@', 0, 0));
    }
    const int bulk = parser.value(bulkOption).toInt();
    if (bulk > 0) {
        for (const QString& seed : parser.values(accountOption)) {
            const auto* account = server.store().accountByEmail(seed.section(':', 0, 0));
            tandrell::testkit::seedBulk(server.store(), account->id, bulk,
                                        parser.value(bulkThreadOption).toInt());
        }
    }
    server.setVerbose(parser.isSet(verboseOption));
    if (!parser.isSet(verboseOption)) {
        // The demo agent's gateway trace is for the request log's readers only.
        QLoggingCategory::setFilterRules(QStringLiteral("tandrell.testing.agent.debug=false"));
    }
    std::optional<tandrell::testkit::DemoCallAgent> demoCall;
    if (parser.isSet(demoCallOption) && !parser.values(accountOption).isEmpty()) {
        const auto* first =
            server.store().accountByEmail(parser.values(accountOption).front().section(':', 0, 0));
        const tandrell::testkit::DemoCallAgent::Gateway gateway{
            QUrl(parser.value(demoCallOption)), qEnvironmentVariable("TANDRELL_DEMO_GATEWAY_TOKEN")};
        demoCall.emplace(server, first->id, gateway, [](const QString& line) {
            std::printf("agent: %s\n", qPrintable(line));
            std::fflush(stdout);
        });
    }
    if (server.start(static_cast<quint16>(parser.value(portOption).toUShort())) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    if (parser.isSet(demoContentOption)) {
        // The media addresses need the port: seeded once the server listens, and for every later account.
        for (const QString& seed : parser.values(accountOption)) {
            const auto* account = server.store().accountByEmail(seed.section(':', 0, 0));
            tandrell::testkit::seedDemoContent(server, account->id);
        }
        server.store().accountAdded = [&server](int accountId) {
            tandrell::testkit::seedDemoContent(server, accountId);
        };
        tandrell::testkit::answerClientSends(server, std::chrono::milliseconds(1500));
    }
    std::printf("listening %s\n", qPrintable(server.baseUrl()));
    // What the double's e-mails and the organisation would hand a new client.
    std::printf("codes activation=%s verification=%s password-reset=%s\n",
                qPrintable(server.store().activationCode), qPrintable(server.store().verificationCodeText()),
                qPrintable(server.store().passwordResetCode));
    std::fflush(stdout);
    QSocketNotifier controls(0, QSocketNotifier::Read);
    QObject::connect(&controls, &QSocketNotifier::activated, [&] {
        std::string line;
        do {
            if (!std::getline(std::cin, line)) {
                controls.setEnabled(false);  // standard input closed: no more controls
                return;
            }
            agentControl(server, line);
        } while (std::cin.rdbuf()->in_avail() > 0);  // lines already buffered raise no further notice
        std::fflush(stdout);
    });
    return app.exec();
}
