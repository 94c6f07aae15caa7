// tandrell_api_server: the HTTP API double as a program, for the demo and for child-process tests.
// Prints "listening <base URL>" once it accepts connections.
#include "api_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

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
    parser.addOptions({portOption, accountOption, verboseOption});
    parser.process(app);

    tandrell::testing::ApiServer server;
    for (const QString& seed : parser.values(accountOption)) {
        const qsizetype colon = seed.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            std::fprintf(stderr, "bad --account value, expected email:password\n");
            return 2;
        }
        server.store().addAccount(seed.left(colon), seed.mid(colon + 1), seed.left(colon).section('@', 0, 0));
    }
    server.setVerbose(parser.isSet(verboseOption));
    if (server.start(static_cast<quint16>(parser.value(portOption).toUShort())) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("listening %s\n", qPrintable(server.baseUrl()));
    // What the double's e-mails and the organisation would hand a new client.
    std::printf("codes activation=%s verification=%s password-reset=%s\n",
                qPrintable(server.store().activationCode), qPrintable(server.store().verificationCodeText()),
                qPrintable(server.store().passwordResetCode));
    std::fflush(stdout);
    return app.exec();
}
