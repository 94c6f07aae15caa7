/*
 * Runs helper programs for X11 tests and talks to them in lines over their standard streams. Waits
 * go through waitUntil, which keeps this process's event loop turning, so it can take in child
 * output and answer clipboard or drag requests while it waits. Text read from a child gathers in
 * one buffer that the line queries search again from the start. The free functions build on this
 * to start particular peers, and some wait for a peer's first report.
 */
#include "testing/x11_peers/peer_process.h"

#include "testing/support/wait_for.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace tandrell::testkit {

PeerProcess::PeerProcess(const QString& program, const QStringList& arguments)
    : process_(std::make_unique<QProcess>()) {
    // Errors go straight to the test's own stderr, so output() holds only what the child wrote to
    // stdout.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program, arguments);
}

PeerProcess::~PeerProcess() {
    if (process_->state() == QProcess::NotRunning)
        return;
    process_->closeWriteChannel();  // the clipboard peer ends when its input closes
    // A child that ignores the closed input holds this up for kWaitDeadline before it is killed.
    if (!waitForExit()) {
        process_->kill();
        process_->waitForFinished();
    }
}

QString PeerProcess::output() const {
    // Reading drains QProcess's buffer, so the text is kept in output_ for later calls to search.
    output_ += QString::fromUtf8(process_->readAllStandardOutput());
    return output_;
}

bool PeerProcess::hasPrinted(const QString& line) const {
    return output().split(QLatin1Char('\n')).contains(line);
}

bool PeerProcess::waitForLine(const QString& line) {
    waitUntil([&] { return hasPrinted(line) || process_->state() == QProcess::NotRunning; });
    // Looks again because the wait also stops when the child ends, with or without the line.
    return hasPrinted(line);
}

bool PeerProcess::waitForExit() {
    return waitUntil([&] { return process_->state() == QProcess::NotRunning; });
}

void PeerProcess::send(const QString& line) {
    process_->write((line + QLatin1Char('\n')).toUtf8());
}

QStringList PeerProcess::linesStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& line : output().split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found.push_back(line);
    }
    return found;
}

std::unique_ptr<PeerProcess> startTrayHost() {
    auto host = std::make_unique<PeerProcess>(QStringLiteral(TANDRELL_TRAY_HOST), QStringList{});
    host->waitForLine(QStringLiteral("ready"));
    return host;
}

std::unique_ptr<PeerProcess> holdClipboard(const QStringList& content) {
    int changes = 0;
    // Connected before the peer starts, so its change of the clipboard cannot slip by uncounted.
    const auto watching =
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&changes] { ++changes; });
    auto peer = std::make_unique<PeerProcess>(QStringLiteral(TANDRELL_CLIPBOARD_PEER),
                                              QStringList{QStringLiteral("hold")} + content);
    if (peer->waitForLine(QStringLiteral("held")))
        waitUntil([&] { return changes > 0; });
    // The lambda refers to the local `changes`, so it must not outlive this call.
    QObject::disconnect(watching);
    return peer;
}

QByteArray ReadClipboard::bytes(const QString& format) const {
    const qsizetype at = formats.indexOf(format);
    return at < 0 ? QByteArray() : values[at];
}

ReadClipboard readClipboardElsewhere() {
    PeerProcess reader(QStringLiteral(TANDRELL_CLIPBOARD_PEER), {QStringLiteral("read")});
    ReadClipboard read;
    if (!reader.waitForExit())
        return read;
    for (const QString& line : reader.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // "text/plain aGk=" splits at 10 into the format and the bytes "hi"; the closing "end" has
        // no space and is skipped.
        if (space > 0) {
            read.formats.push_back(line.left(space));
            read.values.push_back(QByteArray::fromBase64(line.mid(space + 1).toLatin1()));
        }
    }
    return read;
}

bool runXdotool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    waitUntil([&] { return tool.state() == QProcess::NotRunning; });
    return tool.state() == QProcess::NotRunning && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

std::unique_ptr<PeerProcess> startDragSource(int x, int y, const QStringList& files) {
    // Returns without waiting for the window; a caller can wait for "shown" before pressing in it.
    return std::make_unique<PeerProcess>(QStringLiteral(TANDRELL_DRAG_SOURCE),
                                         QStringList{QString::number(x), QString::number(y)} + files);
}

}  // namespace tandrell::testkit
