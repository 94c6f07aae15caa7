// The real-time double as a program: listens on 127.0.0.1, prints one JSON line
// {"event":"listening","url":...} and then takes JSON requests on standard input, one a line,
// answering each on standard output. End of input stops it.
#include "realtime_server.h"
#include "realtime_server_control.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

using tandrell::testkit::RealtimeServer;
using tandrell::testkit::RealtimeServerControl;
using tandrell::testkit::RealtimeServerOptions;

namespace {

// Serves both for answers and as the event sink, so the two share standard output and a reader
// tells them apart by "ok" or "event". The dump has no raw line breaks, which keeps one object to
// a line. Without the flush, output to a pipe would stay in the buffer while the other side waits
// for it.
void writeLine(const RealtimeServerControl::Json& json) {
    const std::string line = json.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port, 0 for a free one."),
                      QStringLiteral("port"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("ping-interval"), QStringLiteral("Seconds between server pings."),
                      QStringLiteral("seconds"), QStringLiteral("25")});
    parser.addOption({QStringLiteral("pong-timeout-ms"),
                      QStringLiteral("Time a client has to answer a ping."), QStringLiteral("ms"),
                      QStringLiteral("8000")});
    // Prints the help or an option error and exits the process by itself, so nothing below runs in
    // those cases.
    parser.process(app);

    RealtimeServerOptions options;
    options.pingInterval = std::chrono::seconds(parser.value(QStringLiteral("ping-interval")).toInt());
    options.pongTimeout = std::chrono::milliseconds(parser.value(QStringLiteral("pong-timeout-ms")).toInt());
    RealtimeServer server(options);
    if (!server.listen(static_cast<quint16>(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    RealtimeServerControl control(server, writeLine);
    // Written only after listen succeeded, so a script can wait for this line and take the url
    // from it, which it needs when port 0 let the system choose.
    writeLine({{"event", "listening"}, {"url", server.url().toString().toStdString()}});

    // Keeps the unfinished tail between reads: a request may arrive as {"op":"st and then ats"},
    // and one read may also bring several lines.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // One read for each activation, since a second could block the event loop when no more
        // input is there. Input beyond 4096 bytes activates the notifier again.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // At end of input the descriptor stays readable, so the notifier would keep firing
            // until the loop ends.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            // Trimming also removes the carriage return of a CRLF line end; a blank line gets no
            // answer.
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty()) {
                writeLine(control.handleLine(line));
            }
        }
    });
    return app.exec();
}
